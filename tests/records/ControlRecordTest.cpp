#include "records/ControlRecord.h"

#include <gtest/gtest.h>

#include <limits>

#include "records/FormatTable.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

const FormatRecord& Format(uint32_t code) {
  return FormatTable[FindFormatRow(code, false).value()];
}

BasicControl ValidControl() {
  BasicControl control{};
  control.threadCount = 4;
  control.bitsPerSample = 8;
  control.lineStride = -1;
  control.componentStep = 1;
  control.colourComponentStep = 1;
  return control;
}

TEST(ValidateControl, AcceptsExactlyTheRangeOfEachField) {
  const struct {
    const char* name;
    uint32_t BasicControl::*field;
    uint32_t lowest, highest;
    uint32_t sampleContainer = 0;
  } cases[] = {
      {"threadCount", &BasicControl::threadCount, 1, 128},
      {"componentStep", &BasicControl::componentStep, 1, 16},
      {"colourComponentStep", &BasicControl::colourComponentStep, 1, 16},
      {"sampleContainer", &BasicControl::sampleContainer, 0, 1},
      {"bitsPerSample in two bytes", &BasicControl::bitsPerSample, 1, 16, 0},
      {"bitsPerSample in one byte", &BasicControl::bitsPerSample, 1, 8, 1},
  };
  for (const auto& c : cases) {
    for (const uint32_t value : {c.lowest - 1, c.lowest, c.highest, c.highest + 1, 0x80000001}) {
      BasicControl control = ValidControl();
      control.sampleContainer = c.sampleContainer;
      control.*c.field = value;
      EXPECT_EQ(ValidateControl(control, Format(100)), value == c.lowest || value == c.highest)
          << c.name << " " << value;
    }
  }
}

TEST(ValidateControl, StrideCoversWholeMacroblocksAndIsEvenForHalfColour) {
  const auto accepts = [](int32_t stride, const FormatRecord& format) {
    BasicControl control = ValidControl();
    control.lineStride = stride;
    return ValidateControl(control, format);
  };
  for (const int32_t stride : {-1, 1920, 1922}) EXPECT_TRUE(accepts(stride, Format(100))) << stride;
  for (const int32_t stride : {std::numeric_limits<int32_t>::min(), -2, 0, 1918, 1921}) {
    EXPECT_FALSE(accepts(stride, Format(100))) << stride;
  }
  EXPECT_TRUE(accepts(1921, Format(300)));

  FormatRecord ragged = Format(300);
  ragged.pixelsPerLine = 1905;
  EXPECT_FALSE(accepts(1919, ragged));
  EXPECT_TRUE(accepts(1920, ragged));
}

TEST(ControlRecord, PatternModeOverridesTheVariantsDct) {
  ControlRecord control{};
  control.variant.DctMode = kDctFast16;
  control.flags = ~uint32_t{QuantiserPatternMode};
  EXPECT_EQ(GetDctMode(control), kDctFast16);
  control.flags = QuantiserPatternMode;
  EXPECT_EQ(GetDctMode(control), kDctPattern);
}

TEST(ControlRecord, VariantMayOverrideTheFormatsRounding) {
  FormatRecord format{};
  format.defaultQuantiserRoundingMode = 2;
  EXPECT_EQ(GetQuantiserRoundingMode(format, {.quantiserRoundingSelector = 0}), 2u);
  EXPECT_EQ(GetQuantiserRoundingMode(format, {.quantiserRoundingSelector = 1}), 1u);
  EXPECT_EQ(GetQuantiserRoundingMode(format, {.quantiserRoundingSelector = 2}), 0u);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
