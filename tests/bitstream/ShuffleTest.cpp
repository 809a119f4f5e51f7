/*
 * Tests the two mappings that CShuffle builds: Order gives the position of a unit, and Lists gives
 * the units of a position. Build(true) makes the scattered order and Build(false) the identity;
 * either must succeed before the mappings are read. The tests check that the mappings agree for
 * the tape formats, compare some positions with known values, and cover positions that hold two
 * units.
 */
#include "bitstream/Shuffle.h"

#include <gmock/gmock.h>

#include "kit/Workbench.h"
#include "mp4enc/Status.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using testing::ElementsAre;

FormatRecord TapeFormat(uint32_t width, uint32_t lines, bool rgb, bool interlaced) {
  return test::FindFormat([=](const FormatRecord& format) {
    return GetFormatClass(format) != kClassNonTape && format.pixelsPerLine == width &&
           format.pictureLines == lines && format.isRGB == rgb && format.isInterlace == interlaced;
  });
}

TEST(ShuffleTest, EveryTapeFormatCoversEachPositionFromItsOwnField) {
  for (uint32_t row = 0; row < kFormatsPerBank; ++row) {
    const FormatRecord& format = FormatTable[row];
    if (GetFormatClass(format) == kClassNonTape) continue;
    const MacroblockGrid grid(format);
    CShuffle shuffle(format);
    ASSERT_EQ(shuffle.Build(true), kOk);

    uint32_t listed = 0, doubled = 0, faults = 0;
    // Faults are counted and reported once per row. A unit listed under a second position is
    // caught, as Order names just one position for it, and so is a position without units or with
    // units of the other field.
    for (uint32_t position = 0; position < grid.macroblockCount; ++position) {
      const std::span<const uint32_t> units = shuffle.Lists()[position];
      const IndexRange field = grid.UnitsOfField(grid.FieldOfPosition(position));
      listed += units.size();
      doubled += units.size() == 2;
      faults += units.empty() || !std::ranges::is_sorted(units);
      for (const uint32_t unit : units) {
        faults += shuffle.Order()[unit] != position || unit < field.first || unit >= field.limit;
      }
    }
    EXPECT_EQ(faults, 0u) << "row " << row;
    EXPECT_EQ(listed, grid.unitCount) << "row " << row;
    // At a width of 2048 there are 16 more units than positions, so 16 positions hold two units.
    EXPECT_EQ(doubled, format.pixelsPerLine == 2048 ? 16u : 0u) << "row " << row;
  }
}

TEST(ShuffleTest, ScattersToKnownPositions) {
  const struct {
    FormatRecord format;
    // Unit 3599 is the last that 1280x720 has, with 80 * 45 = 3600 units. The later units matter:
    // two of the 1920x1080 rows agree on units 1, 2 and 1000 and differ only after that.
    std::array<uint32_t, 5> positions;  ///< Of units 1, 2, 1000, 2345 and 3599.
  } cases[] = {
      {TapeFormat(1920, 1080, false, false), {199, 395, 1792, 7557, 2830}},
      {TapeFormat(1920, 1080, true, false), {439, 875, 5251, 3645, 3933}},
      {TapeFormat(1920, 1080, false, true), {98, 197, 80, 1330, 1822}},
      {TapeFormat(1920, 1080, true, true), {199, 395, 1792, 3479, 2828}},
      {TapeFormat(1280, 720, false, false), {99, 196, 800, 3010, 3502}},
      {TapeFormat(2048, 1556, true, false), {108, 475, 12538, 11645, 3869}},
  };
  for (const auto& [format, positions] : cases) {
    CShuffle shuffle(format);
    shuffle.Build(true);
    const ShuffleOrder& order = shuffle.Order();
    EXPECT_THAT(positions, ElementsAre(order[1], order[2], order[1000], order[2345], order[3599]));
  }
}

TEST(ShuffleTest, TheLaterOfTwoUnitsIsCoded) {
  const FormatRecord format = TapeFormat(2048, 1080, true, false);
  CShuffle shuffle(format);
  shuffle.Build(true);
  // Both units share position 0, in ascending order, and CodedUnit picks the second.
  EXPECT_THAT(shuffle.Lists()[0], ElementsAre(0, 3704));
  EXPECT_EQ(shuffle.Lists().CodedUnit(0), 3704u);
}

TEST(ShuffleTest, ASamplingWithoutAScatteredOrderStillHasTheIdentity) {
  FormatRecord format = TapeFormat(1920, 1080, true, false);
  // Only the RGB flag changes, which leaves a combination that Build(true) refuses. The same
  // object must still accept Build(false) afterwards.
  format.isRGB = false;
  CShuffle shuffle(format);
  EXPECT_EQ(shuffle.Build(true), kUnsupportedFormat);
  ASSERT_EQ(shuffle.Build(false), kOk);
  // 1920x1080 has 120 * 68 = 8160 units, the 1080 lines being rounded up to 68 rows of 16.
  for (uint32_t k = 0; k < 8160; ++k) {
    ASSERT_EQ(shuffle.Order()[k], k);
    ASSERT_EQ(shuffle.Lists().CodedUnit(k), k);
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
