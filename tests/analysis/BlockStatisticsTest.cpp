/*
 * Checks the difference sums and block-sum counts that CEstimateQ gathers against a slow recount
 * straight from the picture. PlainStatistics reads samples through FieldPlane, and Merged adds up
 * what the workers left in the bench's shared buffers. TakeStatistics runs one worker's share,
 * either in a walk of its own or as an observer of the transform's. The comparison is meaningful
 * only once every worker has had its turn, since each leaves just its own part. The workers run
 * one after another on the test's thread.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "analysis/AnalysisBench.h"
#include "analysis/EstimateQ.h"
#include "transform/PreprocessDpcm.h"
#include "transform/TransformDct.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

struct Statistics {
  uint32_t horizontal = 0;
  uint32_t vertical = 0;
  BlockSumCounts counts{};
};

/// One component of one field, with the fill value to the right of it.
struct FieldPlane {
  int operator()(uint32_t x, uint32_t y) const {
    if (x < picture.format.Width(component)) return picture.At(component, x, y * fields + field);
    return component == 0 ? format.fillValue : format.colourFillValue;
  }

  const FormatRecord& format;
  const Picture& picture;
  uint32_t component, field, fields;
};

Statistics PlainStatistics(const FieldPlane& at, uint32_t columns, uint32_t lines) {
  Statistics statistics;
  for (uint32_t y = 0; y < lines; ++y) {
    uint32_t horizontal = 0, vertical = 0;
    for (uint32_t x = 0; x < columns; ++x) {
      // Differences stay inside a block: the step from column 7 to column 8 is not counted. The
      // test also keeps x - 1 from wrapping at column 0.
      if (x % 8 != 0) horizontal += std::abs(at(x, y) - at(x - 1, y));
      if (y % 8 != 0) vertical += std::abs(at(x, y) - at(x, y - 1));
    }
    // Each line is rounded by itself before it is added: two lines of 64 give 1 + 1 = 2, while two
    // of 63 give 0. Rounding the total once would give other sums.
    statistics.horizontal += (horizontal + 64) / 128;
    statistics.vertical += (vertical + 64) / 128;
  }
  // Only whole blocks are counted. With 28 lines, the last four add to the differences above but
  // to no block sum.
  for (uint32_t top = 0; top + 8 <= lines; top += 8) {
    for (uint32_t left = 0; left < columns; left += 8) {
      uint32_t sum = 0;
      for (uint32_t i = 0; i < 64; ++i) sum += at(left + i % 8, top + i / 8);
      statistics.counts[0] += sum % 64 == 0;
      // A block falls into one count at most, by the lowest set bit of its sum. For 96, 96 % 64 is
      // 32, so k = 1; for 100, 100 % 8 is 4, so k = 4; 98 is counted nowhere.
      for (uint32_t k = 1; k < 5; ++k) statistics.counts[k] += sum % (128 >> k) == 64u >> k;
    }
  }
  return statistics;
}

Statistics Merged(const AnalysisBuffers& buffers, uint32_t field, uint32_t component) {
  Statistics merged;
  for (const auto& worker : buffers.ThreadDifferenceSums) {
    merged.horizontal += worker[0][field].horizontal[component];
    merged.vertical += worker[0][field].vertical[component];
  }
  for (const auto& worker : buffers.ThreadBlockSumCounts) {
    for (uint32_t k = 0; k < 5; ++k) merged.counts[k] += worker[0][field][component][k];
  }
  return merged;
}

void ExpectPlainStatistics(AnalysisBench& bench, const Picture& picture) {
  const PictureFormat size = PictureFormatOf(bench.format);
  const uint32_t fields = bench.grid.fieldCount;
  for (uint32_t f = 0; f < fields; ++f) {
    for (uint32_t c = 0; c < kComponentCount; ++c) {
      SCOPED_TRACE(testing::Message()
                   << size.width << "x" << size.height << ", field " << f << ", component " << c);
      // The width comes from the macroblock grid, not from the picture, so the recount covers the
      // fill columns that complete the last macroblock.
      const uint32_t columns = bench.grid.macroblocksPerRow * bench.layout.components[c].width;
      const Statistics expected =
          PlainStatistics({bench.format, picture, c, f, fields}, columns, size.height / fields);
      const Statistics actual = Merged(bench.buffers, f, c);
      EXPECT_EQ(actual.horizontal, expected.horizontal);
      EXPECT_EQ(actual.vertical, expected.vertical);
      EXPECT_EQ(actual.counts, expected.counts);
    }
  }
}

/// Where the statistics see the blocks: in a walk of their own, or in one of the transform's.
enum class Walks { kOwn, kTransform, kGatheringTransform };

void TakeStatistics(AnalysisBench& bench, uint32_t worker, Walks walks) {
  CEstimateQ estimateQ(bench.Analysis(worker), bench.Tables(worker));
  if (walks == Walks::kOwn) {
    estimateQ.CollectBlockStatistics();
    return;
  }
  // The observer is a reference obtained from estimateQ, which therefore has to outlive the
  // transform's walk below.
  IBlockObserver& observer = estimateQ.StartBlockStatistics();
  const auto transform =
      CreateTransform(bench.Coding(worker), bench.Source(worker), TransformScope::kAllUnits);
  if (walks == Walks::kTransform) {
    transform->TransformMacroblocks(&observer);
  } else {
    const CPreprocessDpcmShiftStrideVideo gathering(bench.Coding(worker), bench.Source(worker));
    transform->GatherAndTransformMacroblocks(gathering, &observer);
  }
}

TEST(BlockStatistics, MatchAPlainCountAtEveryKindOfEdge) {
  const struct {
    PictureFormat picture;
    Scan scan;
    uint32_t workers;
  } cases[] = {
      {{256, 48, Sampling::k422, 10}, Scan::kProgressive, 1},
      {{256, 40, Sampling::k422, 10}, Scan::kProgressive, 2},  // No lower blocks in the last row.
      {{250, 36, Sampling::k422, 10}, Scan::kProgressive, 7},  // Workers without a row.
      {{243, 56, Sampling::k444, 12}, Scan::kInterlaced, 3},   // Four lines of the lower blocks.
      {{2048, 16, Sampling::k444, 12}, Scan::kProgressive, 1},
      {{1000, 40, Sampling::k422, 10}, Scan::kInterlaced, 2},  // A short last stretch.
  };
  for (const auto& [size, scan, workers] : cases) {
    AnalysisBench bench(SmallFormat(size, scan), workers);
    // A checkerboard of 0 and the largest sample makes every horizontal difference as large as it
    // can be, 1023 at 10 bits, to try the range of the sums. In an interlaced picture a field sees
    // only every other line, so its vertical differences are 0.
    const Picture extremes = MakePicture(
        size, [&](int, int x, int y) { return (x + y) % 2 * ((1 << size.bitDepth) - 1); });
    for (const Picture& picture : {SyntheticPicture(size, kFullNoise), extremes}) {
      bench.Load(picture);
      for (const Walks walks : {Walks::kOwn, Walks::kTransform, Walks::kGatheringTransform}) {
        SCOPED_TRACE(testing::Message() << "walk " << static_cast<int>(walks));
        // The three walks use the same buffers without a reload, so a walk passes only if nothing
        // of the one before is left in its sums.
        for (uint32_t w = 0; w < workers; ++w) TakeStatistics(bench, w, walks);
        ExpectPlainStatistics(bench, picture);
      }
    }
  }
}

// A row is rounded as a whole even when its stretches fall to different workers, whichever of them
// finishes it.
TEST(BlockStatistics, AddUpTheStretchesOfARowThatWorkersShare) {
  const PictureFormat size{1100, 48, Sampling::k422, 10};
  AnalysisBench bench(SmallFormat(size), 2);
  const Picture picture = SyntheticPicture(size, kFullNoise);
  bench.Load(picture);
  for (const bool helperFinishes : {false, true}) {
    SCOPED_TRACE(testing::Message() << "helper finishes " << helperFinishes);
    CEstimateQ owner(bench.Analysis(1), bench.Tables(1));
    CEstimateQ helper(bench.Analysis(0), bench.Tables(0));
    IBlockObserver& helping = helper.StartBlockStatistics();
    // The returned observer is not needed, because measureTaken calls the owner directly.
    owner.StartBlockStatistics();

    // The owner takes one stretch of its first row and leaves the rest of its rows to the helper.
    const CodingContext& coding = bench.Coding(1);
    const uint32_t width = coding.grid.macroblocksPerRow;
    Walker walker =
        coding.BeginWalk(Walk::kTransform, {coding.worker.Contiguous(coding.grid.macroblockRows),
                                            width, CodingContext::kStretchWidth});
    // Taken before either order runs, so that the helper's walk finds this stretch gone and
    // measures only what remains. Measured by both, it would count twice.
    const std::optional<Stretch> taken = walker.Next();
    ASSERT_TRUE(taken.has_value());
    const auto measureTaken = [&] {
      std::array<SampleBlock, kMaxBlocks> buffer;
      const std::span blocks(buffer.data(), coding.layout.blockCount);
      owner.BeginStretch(*taken);
      // Turns columns of one row into positions in the picture: in a grid 69 macroblocks wide,
      // column 5 of row 2 is position 143.
      for (const uint32_t position : taken->columns.MovedBy(taken->row * width)) {
        bench.Source(1).GatherBlocks(position, blocks);
        owner.Observe(position, blocks);
      }
      owner.EndStretch(*taken);
    };
    // Exactly one of the two calls to measureTaken runs, before or after the helper's walk, which
    // decides who completes the shared row.
    if (helperFinishes) measureTaken();
    CreateTransform(bench.Coding(0), bench.Source(0), TransformScope::kAllUnits)
        ->TransformMacroblocks(&helping);
    if (!helperFinishes) measureTaken();
    ExpectPlainStatistics(bench, picture);
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
