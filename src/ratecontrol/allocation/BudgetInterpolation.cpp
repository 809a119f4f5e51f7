/*
 * Turns a row's target into budgets for its units by linear interpolation. The constructor reduces
 * the target and the row's two lengths to one signed ratio and picks its fraction bits.
 * InterpolateBudget then applies that ratio to each unit's own two lengths and needs nothing else
 * of the row.
 */
#include "ratecontrol/allocation/BudgetInterpolation.h"

#include <algorithm>

namespace quarn_ostel_zi4dov_encoder {
namespace {

constexpr int32_t kMaxRatio = 0xFFFFF;
constexpr uint32_t kFallbackBudget = 256;

uint32_t Magnitude(int32_t value) { return value < 0 ? 0u - static_cast<uint32_t>(value) : value; }

/// dividend * 2^20 / divisor by restoring division, for a quotient below 2^(21 + extraBits).
int32_t FixedPointQuotient(int32_t dividend, int32_t divisor, uint32_t extraBits) {
  // Starting from the divisor shifted by extraBits gives the quotient that many more integer bits:
  // with 4, ratios below 32 fit.
  const auto subtrahend = static_cast<int32_t>(Magnitude(divisor) << extraBits);
  uint32_t remainder = Magnitude(dividend);
  int32_t quotient = 0;
  for (uint32_t bit = 0; bit <= 20 + extraBits; ++bit) {
    const bool fits = static_cast<int32_t>(remainder) >= subtrahend;
    quotient = 2 * quotient + fits;
    remainder = 2 * (fits ? remainder - subtrahend : remainder);
  }
  return (dividend < 0) != (divisor < 0) ? -quotient : quotient;
}

/// A ratio that may lie well outside 0..1, with 16 fraction bits.
int32_t WideRatio(int32_t dividend, int32_t divisor) {
  return FixedPointQuotient(dividend, divisor, 4) >> 4;
}

}  // namespace

BudgetInterpolation::BudgetInterpolation(const RowBracket& bracket, uint32_t target,
                                         uint32_t lowerLength, uint32_t upperLength)
    : bracket_(bracket) {
  const auto surplus = static_cast<int32_t>(target - upperLength);
  const auto span = static_cast<int32_t>(lowerLength - upperLength);
  if (bracket.fitsAtFirst) {
    // A target of 16 times lowerLength or more takes the largest ratio, just under 16. That also
    // keeps a zero lowerLength out of the division.
    ratio_ = target / 16 >= lowerLength
                 ? kMaxRatio
                 : WideRatio(static_cast<int32_t>(target), static_cast<int32_t>(lowerLength));
  } else if (span <= 0) {
    degenerate_ = true;
  } else if (bracket.tooLongAtLast) {
    // A target below upperLength makes the ratio negative. Row lengths 1200 and 1000 with target
    // 900 give -0.5, so a unit with 120 and 100 gets 90.
    ratio_ = std::min(WideRatio(surplus, span), kMaxRatio);
  } else {
    // With target 1050 the same row gives 0.25, and the same unit 105.
    ratio_ = std::min(FixedPointQuotient(surplus, span, 0), kMaxRatio);
    fractionBits_ = 20;
  }
}

uint32_t BudgetInterpolation::InterpolateBudget(std::span<const uint32_t> lengths) const {
  const uint32_t lower = lengths[bracket_.lowerIndex];
  const uint32_t upper = lengths[bracket_.upperIndex];
  const auto ratio = static_cast<uint32_t>(ratio_);
  if (bracket_.fitsAtFirst) return std::min(ratio * lower >> fractionBits_, kUnitBitCap);
  if (degenerate_) return lower;
  const int32_t budget = static_cast<int32_t>(upper) +
                         (static_cast<int32_t>((lower - upper) * ratio) >> fractionBits_);
  // Extrapolating with a negative ratio can reach zero or less, which is no usable budget.
  return budget > 0 ? budget : kFallbackBudget;
}

}  // namespace quarn_ostel_zi4dov_encoder
