#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "ratecontrol/AllocationBench.h"
#include "ratecontrol/RateControlFast.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

/// Sets the bits of a picture, to a tenth of a bit.
FormatRecord WithPictureBits(FormatRecord format, double bits) {
  format.is60P = format.isFractionalRate = false;
  format.frameRate = 4000;
  format.bitRate = static_cast<uint32_t>(std::lround(10 * bits));
  return format;
}

Numbers DpcmLengths(const FormatRecord& format, const Picture& picture) {
  Workbench bench(format);
  bench.Load(picture);
  bench.TransformAndGather();
  Numbers lengths;
  for (MacroblockData& unit : bench.Units()) {
    lengths.push_back(
        CStudioBlockLengthEstimatorDPCM(bench.Coding()).EstimateLength(unit, true, true));
  }
  return lengths;
}

template <class RateControl, typename... Shared>
void RunPicture(Workbench& bench, const Picture& picture, Shared&&... shared) {
  AnalysisBuffers buffers(bench.format, bench.control);
  bench.Load(picture);
  bench.RunWorkers([&](Workbench::Worker& worker) {
    PictureFieldParameters parameters{};
    RateControl({worker.coding, worker.tables, parameters}, buffers, shared...).RunPicture();
  });
}

/// Noise of `amplitude(position)` in each macroblock.
template <typename Function>
Picture NoisyMacroblocks(const FormatRecord& format, Function amplitude) {
  const MacroblockGrid grid(format);
  return MakePicture(PictureFormatOf(format), [&](int c, int x, int y) {
    const uint32_t position = y % grid.fieldCount * grid.macroblocksPerField +
                              y / grid.fieldCount / 16 * grid.macroblocksPerRow + x / (c ? 8 : 16);
    return SyntheticSample(kFullNoise, 0, c, x, y) % amplitude(position);
  });
}

TEST(WaterFilling, RisesWithWhatTheLosslessUnitsLeave) {
  const FormatRecord format = SmallFormat({64, 16, Sampling::k422, 10});
  const Picture picture = NoisyMacroblocks(format, [](uint32_t p) { return 2 << 3 * p; });
  const Numbers lengths = DpcmLengths(format, picture);
  // Unit 2 fits once it shares with unit 3 alone, and not before.
  const double justEnough = lengths[0] + lengths[1] + 2.0 * lengths[2];
  for (const auto& [bits, modes] : {std::pair(justEnough, Numbers{0, 0, 0, 1}),
                                    std::pair(justEnough - 2, Numbers{0, 0, 1, 1})}) {
    Workbench bench(WithPictureBits(format, bits));
    RunPicture<CRateControlFast>(bench, picture);
    EXPECT_EQ(OfEachUnit(bench, &MacroblockData::dctCoded), modes);
  }
}

TEST(WaterFilling, EndsWhenAUnitJoinsAndLeavesInTurn) {
  const FormatRecord format = SmallFormat({32, 16, Sampling::k422, 10});
  const Picture picture = NoisyMacroblocks(format, [](uint32_t p) { return p ? 1024 : 16; });
  // Half of this rounds up to unit 0's length, and what that leaves rounds to a bit less.
  Workbench bench(WithPictureBits(format, 2 * DpcmLengths(format, picture)[0] - 0.8));
  RunPicture<CRateControlFast>(bench, picture);
  EXPECT_TRUE(bench.Units()[1].dctCoded);
  EXPECT_GE(bench.Units()[1].quantiserCode, 2);
}

/// The budgets of one field's units, from their DPCM lengths.
Numbers PlainFasterBudgets(Numbers sizes, const Numbers& isDct, double fieldBits) {
  uint32_t count = 0, sum = 0, squares = 0;
  for (size_t u = 0; u < sizes.size(); ++u) {
    if (!isDct[u]) fieldBits -= sizes[u];
    count += isDct[u];
    sum += isDct[u] * sizes[u];
    squares += isDct[u] * (sizes[u] * sizes[u] / 128);
  }
  if (count == 0) return sizes;
  const int64_t mean = sum / count;
  const auto variance = static_cast<uint32_t>(128 * (squares / count - mean * mean / 128));
  const auto deviation = static_cast<int64_t>(std::sqrt(variance));
  const int64_t centre = 3 * mean / 5, reach = 5 * deviation / 2, width = 25 * deviation / 8;

  uint32_t total = 0;
  for (size_t u = 0; u < sizes.size(); ++u) {
    if (!isDct[u]) continue;
    const int64_t size = sizes[u], moved = centre + 5 * (size - mean) / 4;
    const bool stays = size < mean && (mean - size >= reach || moved < 0);
    total += sizes[u] =
        static_cast<uint32_t>(std::clamp(stays ? size : moved, centre - width, centre + width));
  }
  const auto factor = static_cast<uint32_t>(std::max(fieldBits, 0.0) * 128 / total);
  for (size_t u = 0; u < sizes.size(); ++u) {
    if (isDct[u]) sizes[u] = sizes[u] * factor / 128;
  }
  return sizes;
}

TEST(FasterBudgets, AreTheRemappedDpcmLengthsScaledToEachField) {
  const struct {
    const char* name;
    uint32_t bitsPerUnit;
    bool dpcmAllowed;
    int (*amplitude)(uint32_t position);  // Field 1 starts at 32.
  } cases[] = {
      {"a wide spread", 1800, true, [](uint32_t p) { return 1 << p * 7 % 11; }},
      {"moves that would go below 0", 1800, false, [](uint32_t p) { return 1 << p * 7 % 11; }},
      {"outliers on either side", 500, true,
       [](uint32_t p) {
         return p == 5 ? 1024 : p == 6 ? 2 : p == 41 ? 16 : 64;
       }},
      {"a field without DCT units", 1800, true, [](uint32_t p) { return p < 32 ? 2 : 1024; }},
  };
  for (const auto& [name, bitsPerUnit, dpcmAllowed, amplitude] : cases) {
    FormatRecord format = SmallFormat({256, 64, Sampling::k422, 10}, Scan::kInterlaced);
    format.isDpcmAllowed = dpcmAllowed;
    const Picture picture = NoisyMacroblocks(format, amplitude);
    Workbench bench(WithPictureBits(format, 64 * bitsPerUnit), 3);
    RunPicture<CRateControlFaster>(bench, picture, FasterThreadStatistics(3));

    const Numbers sizes = DpcmLengths(format, picture);
    const Numbers modes = OfEachUnit(bench, &MacroblockData::dctCoded);
    for (uint32_t f = 0; f < 2; ++f) {
      const auto field = [=](const Numbers& all) {
        return Numbers(all.begin() + 32 * f, all.begin() + 32 * (f + 1));
      };
      EXPECT_EQ(field(Budgets(bench)),
                PlainFasterBudgets(field(sizes), field(modes), 32 * bitsPerUnit))
          << name << ", field " << f;
    }
  }
}

TEST(FasterBudgets, AreZeroInAFieldThatItsDpcmUnitsOverfill) {
  const FormatRecord format = SmallFormat({256, 32, Sampling::k422, 10}, Scan::kInterlaced);
  const Picture picture = NoisyMacroblocks(format, [](uint32_t p) {
    return p == 0 ? 1024 : p < 16 ? 32 : 1;
  });
  const Numbers lengths = DpcmLengths(format, picture);
  Workbench bench(WithPictureBits(format, std::reduce(lengths.begin(), lengths.end()) - 500));
  RunPicture<CRateControlFaster>(bench, picture, FasterThreadStatistics(1));
  Numbers modes(32, 0);
  modes[0] = 1;
  ASSERT_EQ(OfEachUnit(bench, &MacroblockData::dctCoded), modes);
  EXPECT_EQ(bench.Units()[0].budgetBits, 0u);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
