// The host's buffers end at their last sample here, so the address sanitizer sees any overrun.
#include "transform/SampleSource.h"

#include <gtest/gtest.h>

#include <random>

#include "kit/Workbench.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using namespace test;

struct Depths {
  uint32_t containerBits, sourceBits, codedBits;
};

// No format is shallow enough for the first two, but the instances exist.
constexpr Depths kDepths[] = {{8, 8, 8},    {8, 7, 6},    {8, 8, 10},   {8, 1, 12},
                              {16, 10, 10}, {16, 10, 12}, {16, 12, 10}, {16, 16, 10}};

// Offsets are indexed by component. In "Cb Y Cr Y", offsets 1 and 0 with steps 2 and 4 put luma at
// samples 1, 3, 5 and Cb at 0, 4, 8.
struct Arrangement {
  const char* name;
  Sampling sampling;
  Buffers buffers;
  int32_t lineStride;
  uint32_t step, colourStep;
  std::array<uint32_t, 3> offsets;
};

constexpr Arrangement kArrangements[] = {
    {"tight planes", Sampling::k422, Buffers::kPlanar, -1, 1, 1, {0, 0, 0}},
    {"padded planes", Sampling::k444, Buffers::kPlanar, 51, 1, 1, {3, 1, 5}},
    {"spaced colour", Sampling::k422, Buffers::kPlanar, 50, 1, 2, {0, 0, 1}},
    {"spaced luma", Sampling::k422, Buffers::kPlanar, -1, 16, 1, {0, 0, 0}},
    {"Cb Y Cr Y", Sampling::k422, Buffers::kInterleaved, -1, 2, 4, {1, 0, 2}},
    {"R G B", Sampling::k444, Buffers::kInterleaved, 49, 3, 3, {1, 2, 0}},
};

// Indexed by component. The two colour entries must agree because the format holds one colour fill
// value. Both values fit the shallowest coded depth, 6 bits, whose largest sample is 63.
constexpr uint16_t kFills[] = {21, 42, 42};

ControlRecord ControlOf(const FormatRecord& format, Depths depths, const Arrangement& arrangement) {
  ControlRecord control = ControlFor(format);
  control.sampleContainer = depths.containerBits == 8;
  control.bitsPerSample = depths.sourceBits;
  control.lineStride = arrangement.lineStride;
  control.componentStep = arrangement.step;
  control.colourComponentStep = arrangement.colourStep;
  std::ranges::copy(arrangement.offsets, control.componentOffset);
  return control;
}

/// One sample in four has more bits than were declared, if the container has room for them.
Picture NoisePicture(const PictureFormat& format, Depths depths) {
  std::mt19937 random(1);
  return MakePicture(format, [&](int, int, int) {
    const uint32_t bits = random() % 4 == 0 ? depths.containerBits : depths.sourceBits;
    return random() % (1u << bits);
  });
}

/// What the encoder should see at a place within a macroblock.
uint16_t PlainSample(const Workbench& bench, const Picture& host, uint32_t position, uint32_t c,
                     uint32_t column, uint32_t line) {
  const MacroblockGrid& grid = bench.grid;
  const uint32_t width = c != 0 && host.format.sampling == Sampling::k422 ? 8 : 16;
  const uint32_t row = position % grid.macroblocksPerField / grid.macroblocksPerRow;
  const uint32_t x = position % grid.macroblocksPerRow * width + column;
  const uint32_t y = (16 * row + line) * grid.fieldCount + position / grid.macroblocksPerField;
  // Fill values already have the coded depth, so they skip the shift below.
  if (x >= host.format.Width(c) || y >= host.format.height) return kFills[c];
  // Multiplying before shifting serves both directions: from 8 to 10 bits, 200 becomes 200 * 1024
  // >> 8 = 800. From 7 to 6 bits, an oversized 200 becomes 100 and is cut to 63.
  const uint32_t range = 1 << bench.format.bitDepth;
  return std::min(host.At(c, x, y) * range >> bench.control.bitsPerSample, range - 1);
}

void ExpectPlainBlocks(const Workbench& bench, const Picture& host, uint32_t position) {
  // Component, column and line where each block starts. The last four start at colour column 8,
  // which lies inside the macroblock only when colour is 16 samples wide, so a 4:2:2 layout has to
  // stop before them.
  constexpr uint32_t kPlaces[12][3] = {{0, 0, 0}, {0, 8, 0}, {0, 0, 8}, {0, 8, 8},
                                       {1, 0, 0}, {2, 0, 0}, {1, 0, 8}, {2, 0, 8},
                                       {1, 8, 0}, {2, 8, 0}, {1, 8, 8}, {2, 8, 8}};
  std::vector<SampleBlock> gathered(bench.layout.blockCount), expected(gathered.size());
  bench.Source().GatherBlocks(position, gathered);
  for (size_t b = 0; b < expected.size(); ++b) {
    const auto [c, x, y] = kPlaces[b];
    for (uint32_t i = 0; i < 64; ++i) {
      expected[b][i] = PlainSample(bench, host, position, c, x + i % 8, y + i / 8);
    }
  }
  EXPECT_EQ(gathered, expected) << "position " << position;
}

void ExpectPlainRegions(Workbench& bench, const Picture& host, uint32_t position) {
  std::vector<uint16_t> expected;
  for (uint32_t c = 0; c < 3; ++c) {
    const uint32_t width = c != 0 && host.format.sampling == Sampling::k422 ? 8 : 16;
    // Components follow one another without gaps: 4:2:2 gives 256 + 128 + 128 = 512 samples, 4:4:4
    // gives 768.
    for (uint32_t i = 0; i < 16 * width; ++i) {
      expected.push_back(PlainSample(bench, host, position, c, i % width, i / width));
    }
  }
  uint16_t* samples = bench.Units()[position].samples;
  bench.Source().GatherRegions(position, samples);
  EXPECT_EQ(std::vector(samples, samples + expected.size()), expected) << "position " << position;
}

void ExpectPlainGathering(uint32_t width, uint32_t height, Scan scan) {
  for (const Depths depths : kDepths) {
    for (const Arrangement& arrangement : kArrangements) {
      SCOPED_TRACE(testing::Message() << arrangement.name << ", " << depths.sourceBits << " of "
                                      << depths.containerBits << " bits to " << depths.codedBits);
      FormatRecord format = SmallFormat({width, height, arrangement.sampling, 10}, scan);
      // Replaces the 10 passed above, and must come before the control record, the bench and the
      // picture are derived from the format.
      format.bitDepth = depths.codedBits;
      format.fillValue = kFills[0];
      format.colourFillValue = kFills[1];
      Workbench bench(format, ControlOf(format, depths, arrangement));
      const Picture host = NoisePicture(PictureFormatOf(format), depths);
      bench.Load(host, arrangement.buffers);

      for (uint32_t position = 0; position < bench.grid.macroblockCount; ++position) {
        ExpectPlainBlocks(bench, host, position);
        ExpectPlainRegions(bench, host, position);
        // HasFailure covers the whole test, so this stops at the first bad position, and a later
        // call in the same test ends after one position.
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(SampleSourceTest, ShiftsAndSaturatesUpToTheLastSampleOfTheBuffers) {
  ExpectPlainGathering(48, 32, Scan::kProgressive);
}

TEST(SampleSourceTest, FillsWhatLiesBeyondTheEdges) {
  // The corner macroblock keeps 6 luma columns and 4 lines, so its right-hand luma blocks are all
  // fill. At 46 by 24 it keeps 14 columns and 8 lines, which end on a block boundary.
  ExpectPlainGathering(38, 20, Scan::kProgressive);
  ExpectPlainGathering(46, 24, Scan::kProgressive);
}

TEST(SampleSourceTest, KeepsTheFieldsApart) {
  ExpectPlainGathering(32, 56, Scan::kInterlaced);
  ExpectPlainGathering(26, 33, Scan::kInterlaced);  // Field 1 has no line in its last row.
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
