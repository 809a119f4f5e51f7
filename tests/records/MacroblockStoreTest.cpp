/*
 * Builds a store for several row widths and lane counts, then checks how its records point into
 * the coefficient and sample memory. Each case's format yields a layout, and both go into the
 * store. The lowest pointers serve as origins, so only relative positions are tested, apart from
 * the alignment of the samples.
 */
#include "records/MacroblockStore.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <vector>

#include "records/MacroblockGrid.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

FormatRecord Format(uint32_t unitsPerRow, uint32_t unitRows, bool rgb) {
  FormatRecord format{};
  format.pixelsPerLine = 256;
  format.pictureLines = 96;
  format.isRGB = rgb;
  format.isHorizontalHalfResolutionColour = !rgb;
  format.unitsPerRow = unitsPerRow;
  format.unitRows = unitRows;
  return format;
}

BasicControl Control() {
  BasicControl control{};
  control.lineStride = -1;
  control.componentStep = control.colourComponentStep = 1;
  return control;
}

// Each unit has buffers of its own, and a lane's units of a row follow one another in column order,
// whatever the number of lanes: fewer than a row holds, as many, more, or none to divide.
TEST(MacroblockStoreTest, EachUnitHasItsOwnBuffersAndALaneReadsThemInOrder) {
  const struct {
    uint32_t unitsPerRow, unitRows, lanes;
    bool rgb;
  } cases[] = {{96, 1, 8, true},  {96, 1, 7, true},  {24, 4, 5, false}, {24, 4, 1, false},
               {3, 32, 8, false}, {96, 1, 96, true}, {96, 1, 128, true}};
  for (const auto& [unitsPerRow, unitRows, lanes, rgb] : cases) {
    SCOPED_TRACE(testing::Message() << unitsPerRow << " units a row, " << lanes << " lanes");
    const FormatRecord format = Format(unitsPerRow, unitRows, rgb);
    const MacroblockLayout layout(format, Control());
    MacroblockStore store(format, layout, lanes);
    const std::span units = store.Records();
    ASSERT_EQ(units.size(), unitsPerRow * unitRows);

    const CoefficientBlock* firstBlock =
        std::ranges::min(units, {}, [](const MacroblockData& unit) {
          return unit.coefficients;
        }).coefficients;
    const MacroblockSamples firstSample =
        std::ranges::min(units, {}, &MacroblockData::samples).samples;
    std::vector<int> owners(units.size());
    for (uint32_t u = 0; u < units.size(); ++u) {
      // Counted in blocks, so it must be a multiple of blockCount; the quotient is the unit's
      // place in memory. With as many places as units and one owner for each, no two units
      // overlap.
      const size_t slot = static_cast<size_t>(units[u].coefficients - firstBlock);
      ASSERT_EQ(slot % layout.blockCount, 0u);
      ASSERT_LT(slot / layout.blockCount, units.size());
      ++owners[slot / layout.blockCount];
      // Samples must lie in the same order as coefficients, kBlockSize of them for each block.
      EXPECT_EQ(units[u].samples - firstSample, static_cast<std::ptrdiff_t>(slot * kBlockSize));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(units[u].samples) % 64, 0u) << "unit " << u;
      const uint32_t column = u % unitsPerRow;
      // Columns a lane count apart share a lane: with 24 units a row and 5 lanes, column 7 must
      // directly follow column 2. With 128 lanes for 96 units no column gets here.
      if (column >= lanes) {
        EXPECT_EQ(units[u].coefficients, units[u - lanes].coefficients + layout.blockCount)
            << "unit " << u;
      }
    }
    EXPECT_THAT(owners, testing::Each(1));
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
