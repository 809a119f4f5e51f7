// The spreading of a row's leftover bits, against plain models that run on one thread.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "ratecontrol/AllocationBench.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

constexpr uint32_t kCap = 16382;

/// How often the models have met the cases that the tests are after.
struct Coverage {
  int remainderCuts = 0;
  int quotientCuts = 0;
  int takenBack = 0;
  int lateDpcm = 0;
};

struct ModelRow {
  struct Unit {
    uint32_t budget;
    uint32_t dpcmLength;  ///< With the charge for its headers.
    bool dct = true;
  };

  uint32_t Raise(Unit& unit, uint32_t bits) {
    const uint32_t raised = unit.budget + bits;
    unit.budget = std::min(raised, kCap);
    return raised - unit.budget;
  }

  bool TryDpcm(Unit& unit) {
    if (unit.budget < unit.dpcmLength) return false;
    unit = {unit.dpcmLength - charge, unit.dpcmLength, false};
    return true;
  }

  int charge;
  std::vector<Unit> units{};
  uint32_t quotient = 0;
  uint32_t remainder = 0;
};

void SpreadInOrder(ModelRow& row, Coverage& coverage) {
  for (ModelRow::Unit& unit : row.units) {
    if (!unit.dct) continue;
    const bool extra = row.remainder > 0;
    const uint32_t cut = row.Raise(unit, row.quotient + extra);
    row.remainder = row.remainder - extra + cut;
    (extra ? coverage.remainderCuts : coverage.quotientCuts) += cut > 0;
    coverage.lateDpcm += row.TryDpcm(unit);
  }
}

/// Takes the lanes of each sweep one after another.
class LaneModel {
 public:
  LaneModel(ModelRow& row, uint32_t lanes, Coverage& coverage)
      : row_(row), coverage_(coverage), next_(lanes), limit_(row.remainder) {
    std::iota(next_.begin(), next_.end(), 0);
  }

  void Spread() {
    for (bool remainder = row_.remainder > 0;;) {
      remainder = remainder ? SweepRemainder() : SweepQuotient();
      if (done_) return;
    }
  }

 private:
  // Each tells whether a remainder sweep follows.
  bool SweepRemainder() {
    for (uint32_t& u : next_) {
      for (; u < row_.units.size() && u < limit_; u += next_.size()) {
        if (!row_.units[u].dct) continue;
        const uint32_t cut = row_.Raise(row_.units[u], row_.quotient + 1);
        row_.remainder += cut;
        ++given_;
        coverage_.remainderCuts += cut > 0;
        coverage_.lateDpcm += row_.TryDpcm(row_.units[u]);
      }
    }
    done_ = std::ranges::min(next_) >= row_.units.size();
    limit_ += row_.remainder - given_;
    return row_.remainder > given_;
  }

  bool SweepQuotient() {
    std::vector<std::pair<uint32_t, uint32_t>> stops;  // The column and the cut.
    for (uint32_t u : next_) {
      for (; u < row_.units.size(); u += next_.size()) {
        if (!row_.units[u].dct) continue;
        if (const uint32_t cut = row_.Raise(row_.units[u], row_.quotient)) {
          stops.emplace_back(u, cut);
          break;
        }
        coverage_.lateDpcm += row_.TryDpcm(row_.units[u]);
      }
    }
    done_ = stops.empty();
    if (done_) return false;

    const auto [first, firstCut] = std::ranges::min(stops);
    for (const auto& [column, cut] : stops) {
      if (column != first) row_.units[column].budget = kCap + cut - row_.quotient;
      ++(column == first ? coverage_.quotientCuts : coverage_.takenBack);
    }
    std::iota(next_.begin(), next_.end(), first + 1);
    row_.remainder += firstCut;
    limit_ = first - given_ + row_.remainder;
    return true;
  }

  ModelRow& row_;
  Coverage& coverage_;
  Numbers next_;
  uint32_t limit_;
  uint32_t given_ = 0;
  bool done_ = false;
};

/// A row that fits at the first code, as one pass of the distribution leaves it.
ModelRow BeforeSpread(Workbench& bench, uint32_t index, uint32_t target, int charge) {
  const std::span units =
      bench.Units().subspan(index * bench.grid.unitsPerRow, bench.grid.unitsPerRow);
  uint64_t rowLength = 0;
  for (const MacroblockData& unit : units) rowLength += unit.cachedLength[1];
  const uint64_t ratio = (uint64_t{target} << 16) / rowLength;

  ModelRow row{charge};
  uint32_t leftover = target, dctUnits = 0;
  for (MacroblockData& unit : units) {
    const uint32_t dpcmLength =
        bench.format.isDpcmAllowed
            ? CStudioBlockLengthEstimatorDPCM(bench.Coding()).EstimateLength(unit, true, false) +
                  charge
            : UINT32_MAX;
    const auto budget = static_cast<uint32_t>(ratio * unit.cachedLength[1] >> 16);
    row.units.push_back({std::min(budget, kCap), dpcmLength});
    if (row.TryDpcm(row.units.back())) continue;
    leftover -= row.units.back().budget;
    ++dctUnits;
  }
  row.quotient = leftover / dctUnits;
  row.remainder = leftover % dctUnits;
  return row;
}

enum RowKind {
  kPartlyLossless,  ///< Some units go over to DPCM, and leave so much that others may follow.
  kLargeCuts,       ///< The cap cuts more bits than there are units to take them.
  kSmallCuts,       ///< The remainder runs out, again and again.
  kRowKinds,
};

uint32_t RandomLength(RowKind kind, std::mt19937& random) {
  if (kind == kPartlyLossless) return 500 + random() % 1200;
  if (kind == kLargeCuts) return 3000 + random() % 1400;
  return random() % 4 == 0 ? kCap / 4 - 1 + random() % 6 : 3000;
}

/// Allocates a row of random lengths and its mirror image, with about four times their bits.
template <class Allocator, typename Model>
void ExpectAsModel(uint32_t seed, uint32_t workers, int charge, Model model) {
  SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << workers << " workers");
  std::mt19937 random(seed);
  const auto kind = static_cast<RowKind>(seed % kRowKinds);
  const uint32_t columns = 10 + random() % 30;
  Numbers lengths(columns);
  for (uint32_t& length : lengths) length = RandomLength(kind, random);
  const uint32_t target = 4 * std::reduce(lengths.begin(), lengths.end()) + random() % columns;

  FormatRecord format = GridFormat(columns, 2, target);
  format.isDpcmAllowed = kind == kPartlyLossless;
  format.distributionRepeats = 0;
  Workbench bench(format, workers);
  bench.LoadSynthetic(kFullNoise);
  bench.TransformAndGather();
  for (uint32_t u = 0; u < 2 * columns; ++u) {
    DictateLengths(bench.Units()[u],
                   [&](uint32_t) { return lengths[std::min(u, 2 * columns - 1 - u)]; });
  }

  Numbers budgets, modes;
  for (uint32_t index = 0; index < 2; ++index) {
    ModelRow row = BeforeSpread(bench, index, target, charge);
    model(row);
    for (const ModelRow::Unit& unit : row.units) {
      budgets.push_back(unit.budget);
      modes.push_back(unit.dct);
    }
  }
  Allocate<Allocator>(bench);
  EXPECT_EQ(Budgets(bench), budgets);
  EXPECT_EQ(OfEachUnit(bench, &MacroblockData::dctCoded), modes);
}

TEST(LeftoverSpread, ExtendedTapeClassHandsOnWhatTheCapCuts) {
  Coverage coverage;
  for (uint32_t seed = 0; seed < 60; ++seed) {
    ExpectAsModel<CBitAllocateExtendedTARVEX>(seed, 2, -9,
                                              [&](ModelRow& row) { SpreadInOrder(row, coverage); });
  }
  EXPECT_GT(std::min({coverage.remainderCuts, coverage.quotientCuts, coverage.lateDpcm}), 0);
}

TEST(LeftoverSpread, LanesSweepAsTheyWouldOneAfterAnother) {
  Coverage coverage;
  for (uint32_t seed = 0; seed < 60; ++seed) {
    for (const uint32_t lanes : {1, 3, 8}) {
      ExpectAsModel<CBitAllocateEx>(
          seed, lanes, 1, [&](ModelRow& row) { LaneModel(row, lanes, coverage).Spread(); });
    }
  }
  EXPECT_GT(std::min({coverage.remainderCuts, coverage.quotientCuts, coverage.takenBack,
                      coverage.lateDpcm}),
            0);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
