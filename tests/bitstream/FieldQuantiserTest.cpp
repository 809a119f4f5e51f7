// The quantisers of a field, and the stand-ins that let the bit count multiply in place of
// dividing.
#include <gmock/gmock.h>

#include <algorithm>
#include <bit>
#include <functional>

#include "bitstream/FieldQuantiser.h"
#include "kit/Workbench.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

uint32_t ClassOf(float unrounded) {
  return std::min<uint32_t>(std::bit_width(static_cast<uint32_t>(unrounded)), kEscapeClass);
}

/// The first magnitude whose class the product gets wrong, or -1.
int32_t FirstWrongMagnitude(float step, float rounding, float scale, float offset) {
  for (int32_t m = 0; m < kMagnitudeLimit; ++m) {
    const auto magnitude = static_cast<float>(m);
    if (ClassOf(magnitude / step + rounding) != ClassOf(magnitude * scale + offset)) return m;
  }
  return -1;
}

struct StandInCase {
  float step;
  float sixtyFourths;
  bool found;
  bool reciprocalDoes;  ///< Whether 1 / step and the rounding would do themselves.
};

// Next to the plain cases are steps whose reciprocal misplaces a class's start until it moves an
// ulp up or down, a step (that no matrix and code give) whose reciprocal lifts the largest
// magnitude into a class that the division never reaches, steps (nor these) where no product
// follows the division's rounding, and a step and a rounding that no quantiser has.
constexpr StandInCase kCases[] = {
    {1, 24, true, true},       {7, 0, true, true},        {228480, 32, true, true},
    {328, 0, true, false},     {376, 24, true, false},    {328, 32, true, false},
    {6581, 24, true, false},   {6741, 24, true, false},   {32767.9941f, 0, true, false},
    {32773, 24, false, false}, {32797, 24, false, false}, {0.5f, 32, false, true},
    {2, 64, false, true},
};

TEST(FieldQuantiserTest, StandInsGiveEveryMagnitudeTheClassOfItsQuotient) {
  for (const StandInCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << ", rounding " << c.sixtyFourths);
    const float rounding = c.sixtyFourths / 64;
    float scale = 0;
    float offset = 0;
    ASSERT_EQ(FindClassStandIn(c.step, rounding, scale, offset), c.found);
    if (c.found) {
      EXPECT_EQ(FirstWrongMagnitude(c.step, rounding, scale, offset), -1);
    }
    if (c.step >= 1) {
      EXPECT_EQ(FirstWrongMagnitude(c.step, rounding, 1 / c.step, rounding) == -1,
                c.reciprocalDoes);
    }
  }
}

void ExpectSameQuantiser(const BlockQuantiser& built, const BlockQuantiser& fresh) {
  EXPECT_THAT(built.step, testing::ElementsAreArray(fresh.step));
  EXPECT_THAT(built.deadZone, testing::ElementsAreArray(fresh.deadZone));
  EXPECT_THAT(built.classScale, testing::ElementsAreArray(fresh.classScale));
  EXPECT_EQ(built.rounding, fresh.rounding);
  EXPECT_EQ(built.classesByProduct, fresh.classesByProduct);
}

// Quantisers built for one field are kept for the next only where it quantises alike: each change
// of a field's matrices or parameters must show in the codes already built.
TEST(FieldQuantiserTest, KeepsWhatItBuiltOnlyWhileTheFieldsQuantiseAlike) {
  const test::Workbench bench(test::FindFormat([](const FormatRecord& format) {
    return !format.isRGB &&
           GetQuantiserRoundingMode(format, VariantRecordTable[GetFormatClass(format)]) == 1;
  }));
  std::array<uint8_t, kBlockSize> luma;
  std::array<uint8_t, kBlockSize> chroma;
  for (uint32_t i = 0; i < kBlockSize; ++i) {
    luma[i] = static_cast<uint8_t>(8 + i);
    chroma[i] = static_cast<uint8_t>(16 + i / 2);
  }
  FieldCoding field = bench.Fields().Field(0);
  field.tables.lumaMatrix = luma.data();
  field.tables.chromaMatrix = chroma.data();
  field.parameters = {.dctPrecision = 0, .qScaleType = false};

  const std::function<void()> changes[] = {
      [] {},  // Alike: what was built stays, and must still be right.
      [&] { luma[5] = 200; },
      [&] { chroma[63] = 1; },
      [&] { field.parameters.dctPrecision = 1; },
      [&] { field.parameters.qScaleType = true; },
      [&] { luma[5] = 13; },
  };
  constexpr uint32_t kCodes[] = {1, 9, 31};
  FieldQuantiser quantiser(bench.Coding());
  for (size_t c = 0; c < std::size(changes); ++c) {
    SCOPED_TRACE(testing::Message() << "change " << c);
    changes[c]();
    quantiser.BeginField(field);
    FieldQuantiser fresh(bench.Coding());
    fresh.BeginField(field);
    for (const uint32_t code : kCodes) {
      const MacroblockQuantiser built = quantiser.Prepare(code);
      const MacroblockQuantiser expected = fresh.Prepare(code);
      ExpectSameQuantiser(*built.luma, *expected.luma);
      ExpectSameQuantiser(*built.chroma, *expected.chroma);
      EXPECT_EQ(built.classesByProduct, expected.classesByProduct);
    }
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
