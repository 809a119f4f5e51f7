// Lets one machine stand in for others. Link mp4enc_fake_processor directly into the test program.
#pragma once

#include <string>
#include <string_view>

namespace quarn_ostel_zi4dov_encoder::test {

/// Each includes those before it.
enum class InstructionSet { kNone, kSse2, kSse3, kSsse3, kSse41 };

/// While it lives, every thread sees a processor of `vendor` (twelve characters) with nothing newer
/// than `newest`, and nothing that the real one lacks. Fakes nest; the youngest answers.
class FakeProcessor {
 public:
  FakeProcessor(std::string_view vendor, InstructionSet newest);
  ~FakeProcessor();
  FakeProcessor(const FakeProcessor&) = delete;
  FakeProcessor& operator=(const FakeProcessor&) = delete;

  const std::string& Vendor() const { return vendor_; }
  InstructionSet Newest() const { return newest_; }

 private:
  const std::string vendor_;
  const InstructionSet newest_;
  const FakeProcessor* outer_;
};

}  // namespace quarn_ostel_zi4dov_encoder::test
