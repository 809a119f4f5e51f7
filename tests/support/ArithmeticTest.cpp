/*
 * Checks the integer divisions against floating point, the shift-based division against the
 * integer ones, and the rounding up to a multiple. RoundingDivisionTable holds three quotients,
 * then the three remainders that belong to them. The second test relies on the first, since it
 * takes the table as its reference.
 */
#include "support/Arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quarn_ostel_zi4dov_encoder {
namespace {

TEST(Arithmetic, EveryModeRoundsAsFloatingPointDoes) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  std::vector<int32_t> values{kMin, kMin + 1, kMin / 2, kMax / 2, kMax / 2 + 1, kMax - 1, kMax};
  for (int32_t value = -50; value <= 50; ++value) values.push_back(value);

  for (const int32_t divisor : values) {
    if (divisor <= 0) continue;
    for (const int32_t dividend : values) {
      const long double ratio = static_cast<long double>(dividend) / divisor;
      // Toward zero, to nearest with halves away from zero, and to nearest with halves to even: 5
      // / 2 gives 2, 3 and 2.
      const std::array rounded{std::trunc(ratio), std::round(ratio), std::nearbyint(ratio)};
      for (size_t mode = 0; mode < rounded.size(); ++mode) {
        SCOPED_TRACE(testing::Message() << dividend << " / " << divisor << " in mode " << mode);
        // The product below needs 64 bits: kMax divided by 1 << 30 rounds to 2, and 2 << 30
        // exceeds int32_t. The remainder is then -1.
        const auto quotient = static_cast<int64_t>(rounded[mode]);
        ASSERT_EQ(RoundingDivisionTable[mode](dividend, divisor), quotient);
        ASSERT_EQ(RoundingDivisionTable[3 + mode](dividend, divisor),
                  dividend - quotient * divisor);
      }
    }
  }
}

TEST(Arithmetic, PowerOfTwoDivisionMatchesTheDivisionOfItsMode) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  for (uint32_t shift = 0; shift < 31; ++shift) {
    const int32_t divisor = int32_t{1} << shift;
    // Around every multiple of the divisor and its halves near zero, and at the ends of the range.
    std::vector<int32_t> dividends{kMin, kMin + 1, kMax - 1, kMax};
    // Counted in 64 bits because 8 << 30 does not fit in 32; values out of range are dropped
    // below.
    for (int64_t multiple = -8; multiple <= 8; ++multiple) {
      for (const int64_t centre : {multiple * divisor, multiple * divisor + divisor / 2}) {
        for (int64_t offset = -2; offset <= 2; ++offset) {
          const int64_t dividend = centre + offset;
          if (dividend >= kMin && dividend <= kMax) {
            dividends.push_back(static_cast<int32_t>(dividend));
          }
        }
      }
    }
    for (uint32_t mode = 0; mode < 3; ++mode) {
      const PowerOfTwoDivision divide(mode, shift);
      for (const int32_t dividend : dividends) {
        SCOPED_TRACE(testing::Message() << dividend << " >> " << shift << " in mode " << mode);
        ASSERT_EQ(divide(dividend), RoundingDivisionTable[mode](dividend, divisor));
      }
    }
  }
}

TEST(Arithmetic, AlignUpKeepsMultiplesAndTheHighBits) {
  EXPECT_EQ(AlignUp(0u, 15), 0u);
  EXPECT_EQ(AlignUp(16u, 15), 16u);
  EXPECT_EQ(AlignUp(17u, 15), 32u);
  // The 32-bit mask must be widened before it is inverted, or the upper half of the value would be
  // cleared.
  EXPECT_EQ(AlignUp(uint64_t{0x1'0000'0001}, 7u), 0x1'0000'0008u);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
