/*
 * Checks where each macroblock's samples lie in the source picture, how units at the right and
 * bottom edges are cut, and how large the caller's buffers must be. Geometry() runs the path from
 * format and control through the layout to the filled records, which the first tests compare with
 * values worked out by hand. The last tests cover the index ranges that workers get from
 * WorkerShare.
 */
#include "records/SourceGeometry.h"

#include <gmock/gmock.h>

#include <vector>

#include "records/MacroblockGrid.h"
#include "records/WorkerShare.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::Optional;

FormatRecord Format(uint32_t width, uint32_t lines, bool rgb, bool interlaced = false) {
  FormatRecord format{};
  format.pixelsPerLine = width;
  format.pictureLines = lines;
  format.isRGB = rgb;
  format.isHorizontalHalfResolutionColour = !rgb;
  format.isInterlace = interlaced;
  return format;
}

// A stride of -1 stands for lines without padding: the size test below expects exactly 1920 * 1080
// bytes from it.
BasicControl Control(int32_t lineStride = -1, uint32_t step = 1, uint32_t colourStep = 1) {
  BasicControl control{};
  control.lineStride = lineStride;
  control.componentStep = step;
  control.colourComponentStep = colourStep;
  return control;
}

std::vector<MacroblockData> Geometry(const FormatRecord& format, const BasicControl& control) {
  std::vector<MacroblockData> records(MacroblockGrid(format).macroblockCount);
  FillSourceGeometry(format, MacroblockLayout(format, control), records);
  return records;
}

// The last unit shows the cut: 1080 lines are 67 rows of 16 and 8 lines more. Interlaced, each
// field has 540 lines, 33 rows and 12 lines, so its lower blocks keep 4.
TEST(SourceGeometryTest, TheLastRowOfEachPictureSizeIsCutAsKnown) {
  const struct {
    FormatRecord format;
    size_t positions;
    uint8_t region, upperBlock, lowerBlock;  ///< Lines inside.
  } cases[] = {
      {Format(1280, 720, false), 3600, 16, 8, 8},
      {Format(1920, 1080, false), 8160, 8, 8, 0},
      {Format(1920, 1080, true, true), 8160, 12, 8, 4},
      {Format(2048, 1556, true), 12544, 4, 4, 0},
  };
  for (const auto& [format, positions, region, upperBlock, lowerBlock] : cases) {
    const std::vector<MacroblockData> records = Geometry(format, Control());
    ASSERT_EQ(records.size(), positions);
    const MacroblockData& last = records.back();
    EXPECT_THAT(last.fullRegion, Each(region == 16));
    EXPECT_THAT(last.regionEdgeCode, Each(region % 16));
    for (uint32_t b = 0; b < (format.isRGB ? 12 : 8); ++b) {
      // Bit 1 of the block number marks the lower blocks, in colour as well: 2, 3, 6, 7, 10 and
      // 11.
      const uint8_t lines = b & 2 ? lowerBlock : upperBlock;
      EXPECT_EQ(last.fullBlock[b], lines == 8) << positions << ", block " << b;
      // A full block and an empty one both have edge code 0; only fullBlock tells them apart.
      EXPECT_EQ(last.blockEdgeCode[b], lines % 8) << positions << ", block " << b;
    }
  }
}

// The high digit counts columns inside and the low digit lines: 27 - 16 = 11 and 28 - 16 = 12 give
// 0xBC. Right blocks keep 3 columns and lower blocks 4 lines, hence 0x34 where both cuts meet.
TEST(SourceGeometryTest, ACornerIsCutBothWays) {
  const MacroblockData corner = Geometry(Format(27, 28, true), Control()).back();
  EXPECT_THAT(corner.regionEdgeCode, Each(0xBC));
  EXPECT_THAT(corner.blockEdgeCode,
              ElementsAre(0, 0x30, 0x04, 0x34, 0, 0, 0x04, 0x04, 0x30, 0x30, 0x34, 0x34));
}

TEST(SourceGeometryTest, TheSecondFieldStartsOnTheSecondLineOfAnInterleavedFrame) {
  const FormatRecord format = Format(1920, 1080, false, true);
  const BasicControl control = Control(2000, 2, 4);
  const MacroblockLayout layout(format, control);
  for (const ComponentLayout& component : layout.components) EXPECT_EQ(component.linePitch, 8000u);

  const std::vector<MacroblockData> records = Geometry(format, control);
  // The first field takes 34 rows of 120 units, so unit 4080 opens the second field, one frame
  // line of 4000 samples down.
  EXPECT_THAT(records[4080].regionSampleOffset, Each(4000));
  constexpr uint32_t kTop = 33 * 4000 + 32, kBottom = 49 * 4000 + 32;
  EXPECT_THAT(std::span(records[4080 + 121].blockSampleOffset).first(8),
              ElementsAre(kTop, kTop + 16, kBottom, kBottom + 16, kTop, kTop, kBottom, kBottom));
}

TEST(SourceGeometryTest, MinimumSizesEndAtTheLastSample) {
  const FormatRecord format = Format(1920, 1080, false);
  BasicControl bytes = Control();
  bytes.sampleContainer = 1;
  EXPECT_THAT(MinimumBufferSizes(format, bytes), Optional(ElementsAre(2073600, 1036800, 1036800)));

  BasicControl interleaved = Control(2000, 2, 4);
  interleaved.componentOffset[0] = 1;
  interleaved.componentOffset[2] = 2;
  // Two bytes a sample here. Component 0 ends at 1 + 1919 * 2 + 1 = 3840 in the last line,
  // component 1 at 959 * 4 + 1 = 3837 and component 2 at 3839.
  constexpr uint32_t kEnd = 2 * (1079 * 4000 + 3840);
  EXPECT_THAT(MinimumBufferSizes(format, interleaved),
              Optional(ElementsAre(kEnd, kEnd - 6, kEnd - 2)));
}

TEST(SourceGeometryTest, ThereAreNoSizesForShortLinesNorBeyond32Bits) {
  const FormatRecord format = Format(1910, 1080, true);
  EXPECT_TRUE(MinimumBufferSizes(format, Control(1920)));
  // 1919 would hold the 1910 pixels, but not the 1920 of whole macroblocks. At 1 << 21 the size
  // passes 32 bits.
  for (const int32_t lineStride : {1919, 0, -2, 1 << 21, 1 << 28}) {
    EXPECT_FALSE(MinimumBufferSizes(format, Control(lineStride))) << lineStride;
  }
  // The stride times the step is 1 << 32, which would wrap to 0 in 32 bits.
  EXPECT_FALSE(MinimumBufferSizes(format, Control(1 << 28, 16, 16)));

  BasicControl farOffset = Control();
  farOffset.componentOffset[2] = 0xFFFFFFFF;
  EXPECT_FALSE(MinimumBufferSizes(format, farOffset));
}

std::vector<uint32_t> Indices(IndexRange range) {
  std::vector<uint32_t> indices;
  for (const uint32_t index : range) indices.push_back(index);
  EXPECT_EQ(range.size(), indices.size());
  return indices;
}

TEST(WorkerShareTest, ContiguousSharesFollowEachOtherAndDifferByAtMostOne) {
  for (const uint32_t total : {0u, 5u, 8160u, 0xFFFFFF00u}) {
    for (const uint32_t count : {1, 7, 128}) {
      uint32_t next = 0;
      for (uint32_t index = 0; index < count; ++index) {
        const IndexRange share = WorkerShare{index, count}.Contiguous(total);
        EXPECT_EQ(share.first, next);
        // Unsigned, so a share below the quotient wraps to a huge number and fails too.
        EXPECT_LE(share.size() - total / count, 1u);
        next = share.limit;
      }
      EXPECT_EQ(next, total);
    }
  }
}

TEST(WorkerShareTest, RoundRobinKeepsAWorkersIndicesWhereverTheRangeStarts) {
  EXPECT_THAT(Indices(WorkerShare{1, 3}.RoundRobin(8)), ElementsAre(1, 4, 7));
  EXPECT_THAT(Indices(WorkerShare{1, 3}.RoundRobin(5, 13)), ElementsAre(7, 10));
  EXPECT_THAT(Indices(WorkerShare{2, 3}.RoundRobin(5, 13)), ElementsAre(5, 8, 11));
  EXPECT_THAT(Indices(WorkerShare{50, 128}.RoundRobin(20, 40)), ElementsAre());
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
