/*
 * Checks vendor and instruction set detection, mostly against a FakeProcessor that replaces the
 * real answers while it is in scope. Expectations combine what the fake claims with what the
 * machine running the test supports.
 */
#include "support/platform/Processor.h"

#include <gtest/gtest.h>

#include <future>

#include "kit/FakeProcessor.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using enum test::InstructionSet;

TEST(Processor, VendorIsSpeltByEbxEdxEcx) {
  // Each register holds four characters, lowest byte first: 0x756E6547 is "Genu", edx adds "ineI"
  // and ecx "ntel".
  EXPECT_EQ(MakeCpuVendorString({.ebx = 0x756E6547, .ecx = 0x6C65746E, .edx = 0x49656E69}),
            "GenuineIntel");
}

TEST(Processor, FeaturesNeedAKnownVendorAndTheirInstructionSets) {
  for (const std::string vendor : {"GenuineIntel", "AuthenticAMD", "SomebodyElse"}) {
    for (const auto newest : {kNone, kSse2, kSse3, kSsse3, kSse41}) {
      SCOPED_TRACE(testing::Message() << vendor << " at level " << static_cast<int>(newest));
      const test::FakeProcessor fake(vendor, newest);
      const bool known = vendor != "SomebodyElse";
      EXPECT_EQ(IsGenuineIntel(), vendor == "GenuineIntel");
      EXPECT_EQ(IsAuthenticAMD(), vendor == "AuthenticAMD");
      EXPECT_EQ(HasSSE2(), known && newest >= kSse2);
      // A fake cannot grant what the real processor lacks, so SSSE3 and SSE4.1 also need its
      // support.
      EXPECT_EQ(IsSSSE3Supported(), known && newest >= kSsse3 && __builtin_cpu_supports("ssse3"));
      EXPECT_EQ(HasSSE41(), known && newest >= kSse41 && __builtin_cpu_supports("sse4.1"));
    }
  }
}

TEST(Processor, AFakeAnswersOnEveryThreadWhileItLives) {
  {
    const test::FakeProcessor fake("SomebodyElse", kSse2);
    EXPECT_EQ(std::async(std::launch::async, GetCpuVendor).get(), "SomebodyElse");
  }
  // The fake is gone here, so the real processor must answer again.
  EXPECT_EQ(IsGenuineIntel(), __builtin_cpu_is("intel") != 0);
  EXPECT_EQ(IsAuthenticAMD(), __builtin_cpu_is("amd") != 0);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
