/*
 * Checks the budget that a unit gets from its lengths at two neighbouring ladder codes and the
 * row's lengths at the same two. The expected numbers include the rounding, wrapping and
 * saturation of the fixed-point arithmetic, so an exact calculation in wider numbers would fail
 * some of them.
 */
#include "ratecontrol/allocation/BudgetInterpolation.h"

#include <gtest/gtest.h>

#include <array>

namespace quarn_ostel_zi4dov_encoder {
namespace {

TEST(BudgetInterpolation, KeepsEveryBitOfItsFixedPointArithmetic) {
  // With neither flag set the target lies between the two row lengths. 1250 is a quarter of the
  // way from 1000 to 2000, so the unit gets 500 + 400 / 4 = 600.
  constexpr RowBracket kBetween{0, 1};
  constexpr RowBracket kFits{.lowerIndex = 0, .upperIndex = 1, .fitsAtFirst = true};
  constexpr RowBracket kTooLong{.lowerIndex = 0, .upperIndex = 1, .tooLongAtLast = true};
  const struct {
    const char* name;
    RowBracket bracket;
    uint32_t target;
    // The length at the lower index comes first, then the one at the upper index.
    std::array<uint32_t, 2> row, unit;
    uint32_t expected;
  } cases[] = {
      {"a quarter of the way", kBetween, 1250, {2000, 1000}, {900, 500}, 600},
      {"a third falls just short", kBetween, 1100, {1300, 1000}, {800, 500}, 599},
      {"the ratio stays below 1", kBetween, 2900, {2000, 1000}, {900, 500}, 899},
      {"a unit that grows rounds down", kBetween, 1250, {2000, 1000}, {499, 500}, 499},
      {"the product wraps", kBetween, 1750, {2000, 1000}, {7000, 3000}, 6000 - 4096},
      {"and may then go negative", kBetween, 1750, {2000, 1000}, {4500, 500}, 256},
      {"equal row lengths", kTooLong, 500, {1000, 1000}, {20000, 7}, 20000},
      {"inverted row lengths", kBetween, 1000, {999, 1000}, {5, 7}, 5},
      {"scaled up", kFits, 2500, {1000, 0}, {300, 0}, 750},
      {"by just under 16 at most", kFits, 16000, {1000, 0}, {300, 0}, 4799},
      {"up to the cap", kFits, 8000, {1000, 0}, {2048, 0}, 16382},
      {"unless the product wraps", kFits, 8000, {1000, 0}, {8200, 0}, 64},
      {"extrapolated", kTooLong, 500, {2000, 1000}, {700, 500}, 400},
      {"rounding down", kTooLong, 900, {1300, 1000}, {800, 500}, 399},
      {"to the last bit", kTooLong, 500, {2000, 1000}, {1498, 500}, 1},
      {"nothing left", kTooLong, 500, {2000, 1000}, {1500, 500}, 256},
      {"the quotient saturates below 32", kTooLong, 0, {1001, 1000}, {510, 500}, 180},
  };
  for (const auto& [name, bracket, target, row, unit, expected] : cases) {
    EXPECT_EQ(BudgetInterpolation(bracket, target, row[0], row[1]).InterpolateBudget(unit),
              expected)
        << name;
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
