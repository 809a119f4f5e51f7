/*
 * Checks the six codes that an allocator tries for a field, and the change of a code by its class.
 * The ladders are listed in full for chosen precisions and estimates, while the adapted codes are
 * checked by rules over all codes and classes.
 */
#include "ratecontrol/allocation/CodeLadder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarn_ostel_zi4dov_encoder {
namespace {

TEST(CodeLadder, StartsALittleBelowTheEstimateAndStopsAtTheTablesEnd) {
  const struct {
    FieldCodingParameters field;
    uint8_t ladderSet;
    uint32_t estimate;
    std::array<uint8_t, 6> expected;
  } cases[] = {
      {{3, false}, 0, 31, {4, 6, 10, 15, 22, 31}}, {{3, false}, 2, 1, {4, 6, 10, 15, 22, 31}},
      {{2, false}, 0, 3, {2, 3, 5, 7, 10, 15}},    {{2, false}, 0, 4, {3, 5, 7, 10, 15, 22}},
      {{2, false}, 0, 31, {5, 7, 10, 15, 22, 31}}, {{1, false}, 0, 2, {1, 2, 3, 5, 7, 11}},
      {{1, false}, 0, 3, {2, 3, 5, 7, 11, 15}},    {{1, false}, 0, 5, {3, 5, 7, 11, 15, 22}},
      {{0, false}, 0, 5, {3, 5, 7, 11, 15, 22}},   {{0, true}, 0, 1, {1, 2, 3, 5, 7, 11}},
      {{0, true}, 0, 5, {3, 5, 7, 11, 15, 22}},    {{0, true}, 0, 6, {5, 7, 11, 15, 22, 31}},
      {{2, false}, 2, 31, {2, 3, 5, 7, 10, 15}},   {{0, true}, 2, 31, {2, 3, 5, 7, 11, 15}},
  };
  for (const auto& [field, ladderSet, estimate, expected] : cases) {
    FormatRecord format{};
    // With the value 2, a high estimate no longer moves the ladder up: at precision 2 and estimate
    // 31 it runs from 2 to 15 instead of 5 to 31.
    format.spareFlag1 = ladderSet;
    const CodeLadder ladder = ChooseLadder(format, field, estimate);
    EXPECT_THAT(std::vector(ladder.begin(), ladder.end()), testing::ElementsAreArray(expected))
        << "precision " << field.dctPrecision << ", estimate " << estimate;
  }
}

TEST(CodeLadder, AdaptedCodesAreValidAndRiseWithTheCodeAndTheClass) {
  for (const bool nonLinear : {false, true}) {
    for (uint32_t code = 1; code <= 31; ++code) {
      SCOPED_TRACE(testing::Message() << "code " << code << ", non-linear " << nonLinear);
      EXPECT_GE(AdaptCode(code, 0, nonLinear), 1u);
      // Class 4 is the neutral one and leaves the code alone.
      EXPECT_EQ(AdaptCode(code, 4, nonLinear), code);
      EXPECT_LE(AdaptCode(code, 7, nonLinear), 31u);
      for (uint32_t aqClass = 0; aqClass < 8; ++aqClass) {
        const uint32_t adapted = AdaptCode(code, aqClass, nonLinear);
        // At code 1 this also asks for the adapted code 0.
        EXPECT_GE(adapted, AdaptCode(code - 1, aqClass, nonLinear));
        // Class 0 is compared with itself, since 0 - 1 would wrap around.
        EXPECT_GE(adapted, AdaptCode(code, std::max(aqClass, 1u) - 1, nonLinear));
      }
    }
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
