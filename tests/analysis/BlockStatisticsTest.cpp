#include <gtest/gtest.h>

#include <cstdlib>

#include "analysis/AnalysisBench.h"
#include "analysis/EstimateQ.h"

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
      if (x % 8 != 0) horizontal += std::abs(at(x, y) - at(x - 1, y));
      if (y % 8 != 0) vertical += std::abs(at(x, y) - at(x, y - 1));
    }
    statistics.horizontal += (horizontal + 64) / 128;
    statistics.vertical += (vertical + 64) / 128;
  }
  for (uint32_t top = 0; top + 8 <= lines; top += 8) {
    for (uint32_t left = 0; left < columns; left += 8) {
      uint32_t sum = 0;
      for (uint32_t i = 0; i < 64; ++i) sum += at(left + i % 8, top + i / 8);
      statistics.counts[0] += sum % 64 == 0;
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
  };
  for (const auto& [size, scan, workers] : cases) {
    AnalysisBench bench(SmallFormat(size, scan), workers);
    const Picture extremes = MakePicture(
        size, [&](int, int x, int y) { return (x + y) % 2 * ((1 << size.bitDepth) - 1); });
    for (const Picture& picture : {SyntheticPicture(size, kFullNoise), extremes}) {
      bench.Load(picture);
      for (uint32_t w = 0; w < workers; ++w) {
        CEstimateQ(bench.Analysis(w), bench.Tables(w)).CollectBlockStatistics();
      }

      const uint32_t fields = bench.grid.fieldCount;
      for (uint32_t f = 0; f < fields; ++f) {
        for (uint32_t c = 0; c < kComponentCount; ++c) {
          SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << ", field " << f
                                          << ", component " << c);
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
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
