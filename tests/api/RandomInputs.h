// Random but reproducible inputs for the erratic host.
#pragma once

#include <initializer_list>
#include <memory>
#include <random>

#include "kit/Decoder.h"
#include "kit/Pictures.h"

namespace quarn_ostel_zi4dov_encoder::test {

/// An ExtensionAndUserData and the heap blocks that it points to.
struct OwnedRecord {
  using Owner = std::shared_ptr<const void>;
  static constexpr size_t kEntriesPerField = 4;

  ExtensionAndUserData record{};
  bool usable = true;  ///< False: field 0 loads a matrix or a table set that must be refused.
  std::array<Owner, 3> sequenceUserData;
  std::array<Owner, 3> sequenceEntries;
  std::array<Owner, 2 * kEntriesPerField> fieldEntries;  ///< Empty where the record gives nothing.
};

class RandomInputs {
 public:
  explicit RandomInputs(uint32_t seed) : random_(seed) {}

  uint32_t Between(uint32_t least, uint32_t most) { return least + random_() % (most - least + 1); }
  bool OneIn(uint32_t n) { return random_() % n == 0; }
  uint32_t OneOf(std::initializer_list<uint32_t> values) {
    return values.begin()[random_() % values.size()];
  }

  uint32_t FormatCode();
  /// A valid record without callbacks.
  BasicControl Control(const PictureFormat& format, Buffers buffers);
  /// Makes a valid record invalid.
  void Spoil(BasicControl& control);
  OwnedRecord Record();
  /// Its depth is the control record's; now and then its samples exceed that.
  Picture Source(PictureFormat format, const BasicControl& control);

 private:
  std::shared_ptr<Matrix> SomeMatrix();
  std::shared_ptr<AcVlcTableSet> SomeTables();
  OwnedRecord::Owner SomeUserData(const uint8_t*& data, uint32_t& length);

  std::mt19937 random_;
};

}  // namespace quarn_ostel_zi4dov_encoder::test
