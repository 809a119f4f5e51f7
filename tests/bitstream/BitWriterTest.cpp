/*
 * Checks that a value of any permitted width, written after 1 to 32 one bits, comes out whole and
 * is followed by zeros up to the alignment.
 */
#include "bitstream/BitWriter.h"

#include <gtest/gtest.h>

#include "bitstream/PlainCoding.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using namespace test;

TEST(BitWriterTest, AppendsEveryWidthAtEveryPhaseAndAlignsWithZeros) {
  constexpr uint64_t kPattern = 0xD3A5'96F1'C74B'2E8D;
  for (uint32_t phase = 1; phase <= 32; ++phase) {
    for (uint32_t width = 1; width <= BitWriter::kMaxBitsAtOnce; ++width) {
      const uint32_t alignment = width % 3 == 0 ? 8 : 32;
      // With phase 1 and width 3 this is 1 and 110, the pattern's top three bits, and alignment to
      // 8 makes it 11100000.
      std::string expected = std::string(phase, '1') + Digits(kPattern >> (64 - width), width);
      while (expected.size() % alignment != 0) expected += '0';

      const std::string written = WrittenDigits([&](BitWriter& writer) {
        writer.PutBits(phase, (uint64_t{1} << phase) - 1);
        writer.PutBits(width, kPattern >> (64 - width));
        writer.AlignTo(alignment);
      });
      ASSERT_EQ(written, expected) << width << " bits after " << phase;
    }
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
