/*
 * Checks the limiter against a slow reference that counts bits one scan position at a time. Random
 * DCT units fill a workbench, the estimator sets their DC lengths, PlainWalk lists the running
 * total and the scan ends of a cut at each position, and ChooseLimit picks a limit near one of
 * those totals. The limiters run only after the units of both fields are prepared, and the scan
 * ends they leave are compared with the predicted ones.
 */
#include "bitstream/MacroBlockLimiter.h"

#include <gmock/gmock.h>

#include "bitstream/PlainCoding.h"
#include "bitstream/RandomCoding.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using namespace test;
using ScanEnds = std::array<uint8_t, kMaxBlocks>;

/// The running total after one position of one group, and the scan ends of a cut there.
struct Checkpoint {
  uint32_t total;
  ScanEnds scanEnds;
};

ScanEnds Uncut() {
  ScanEnds ends;
  ends.fill(kBlockSize);
  return ends;
}

// RGB has 12 blocks, so group 2 is {2, 8, 9}; otherwise there are 8 and group 2 is {2, 6}.
std::vector<uint32_t> Group(const Workbench& bench, uint32_t g) {
  if (bench.format.isRGB) return {g, 4 + 2 * g, 5 + 2 * g};
  return {g, 4 + g};
}

std::vector<Checkpoint> PlainWalk(const Workbench& bench, uint32_t field,
                                  const MacroblockData& unit) {
  const PlainAcCoder plain(bench, field);
  ScanEnds ends = Uncut();
  std::fill_n(ends.begin(), bench.layout.blockCount, 1);
  // Each block is first charged 31 bits in place of its DC length and 16 more. Both are taken back
  // when its group is walked, so the total can fall as well as rise.
  uint32_t total = (31 + 16) * bench.layout.blockCount;

  std::vector<Checkpoint> walk;
  for (uint32_t g = 0; g < 4; ++g) {
    std::array<uint32_t, kBlockSize + 1> charges{};
    bool followsRun[kMaxBlocks][kBlockSize + 1]{};
    for (const uint32_t b : Group(bench, g)) {
      const PlainAcCoder::Levels levels = plain.Quantise(unit, b, unit.quantiserCode);
      auto symbols = plain.Symbols(levels);
      // A block with a nonzero level at 63 is not charged for an end of block.
      if (levels[63] != 0) symbols.pop_back();
      for (const auto& symbol : symbols) {
        charges[symbol.position] += symbol.digits.size();
        if (symbol.isRun) followsRun[b][symbol.position + 1] = true;
      }
      total += unit.blockDcLength[b] - 31;
      // The unsigned charge may wrap below zero; adding it to the total wraps back.
      charges[63] -= 16;
    }
    for (uint32_t position = 1; position <= kBlockSize; ++position) {
      total += charges[position];
      // Scan ends are exclusive. If a run symbol ending at 4 is already charged, a cut at 5 keeps
      // the level that follows it and gives 6; otherwise it gives 5.
      for (const uint32_t b : Group(bench, g)) ends[b] = position + followsRun[b][position];
      if (position < kBlockSize) walk.push_back({total, ends});
    }
  }
  return walk;
}

/// Sets a limit at or beside a total of the walk, and returns the scan ends that it calls for.
ScanEnds ChooseLimit(const std::vector<Checkpoint>& walk, Dice& dice, MacroblockData& unit) {
  const uint32_t peak = std::ranges::max(walk, {}, &Checkpoint::total).total;
  const uint32_t total = dice.OneIn(4) ? peak : walk[dice.Below(walk.size())].total;
  // A limit equal to a total is reached there, while one bit more is not; at peak + 1 nothing is
  // cut.
  unit.bitLimit = dice.OneIn(8) ? dice.Below(2 * peak) : total + dice.Below(2);
  for (const Checkpoint& checkpoint : walk) {
    if (checkpoint.total >= unit.bitLimit) return checkpoint.scanEnds;
  }
  return Uncut();
}

TEST(MacroBlockLimiterTest, CutsWhereThePlainWalkReachesTheLimit) {
  for (uint32_t seed = 0; seed < 80; ++seed) {
    Dice dice(seed);
    Workbench bench(RandomFormat(dice, 80, 32, Scan::kInterlaced), dice.Between(1, 6));
    const RandomFields fields(bench, dice);

    std::vector<ScanEnds> expected;
    for (uint32_t field = 0; field < 2; ++field) {
      const auto estimator =
          CreateDctEstimator(bench.Coding(), seed % 2 ? EstimatorForm::kEx : EstimatorForm::kTape);
      estimator->SetFieldParameters(bench.Fields().Field(field));
      for (const uint32_t index : bench.grid.UnitsOfField(field)) {
        MacroblockData& unit = bench.Units()[index];
        FillDctUnit(bench, field, dice, unit);
        // A rate control may have left a length that predates the DC pass.
        if (dice.OneIn(2)) estimator->EstimateLengthFromCoefficients(unit, unit.quantiserCode);
        // PlainWalk reads blockDcLength, so this has to come before it.
        estimator->EstimateDCBits(unit);
        const ScanEnds ends = ChooseLimit(PlainWalk(bench, field, unit), dice, unit);
        unit.dctCoded = !dice.OneIn(10);
        // A unit that is not DCT coded must keep the full scan ends that FillDctUnit gave it.
        expected.push_back(unit.dctCoded ? ends : Uncut());
      }
    }

    for (const auto& worker : bench.workers) CMacroBlockLimiter(worker.fields).LimitMacroBlocks();
    for (size_t index = 0; index < expected.size(); ++index) {
      ASSERT_EQ(bench.Units()[index].scanEnd, expected[index]) << seed << ", unit " << index;
    }
  }
}

TEST(MacroBlockLimiterTest, TheWorkersTogetherGiveEveryUnitTheFormatsLimit) {
  FormatRecord format = SmallFormat({80, 64, Sampling::k422, 10}, Scan::kInterlaced);
  format.macroblockBitLimit = 5632;
  Workbench bench(format, 3);
  for (const auto& worker : bench.workers) CMacroBlockLimiter(worker.fields).SetMacroBlockLimits();
  for (const MacroblockData& unit : bench.Units()) EXPECT_EQ(unit.bitLimit, 5632u);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
