// The spreading of a row's leftover bits, against a plain model that walks the row in column order.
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
  int lateDpcm = 0;
  int cutToDpcm = 0;  ///< Units that the quotient alone took over the cap, and then went lossless.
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

  void MakeDpcm(Unit& unit) { unit = {unit.dpcmLength - charge, unit.dpcmLength, false}; }

  bool TryDpcm(Unit& unit) {
    if (unit.budget < unit.dpcmLength) return false;
    MakeDpcm(unit);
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
    const bool lossless = row.TryDpcm(unit);
    coverage.lateDpcm += lossless;
    coverage.cutToDpcm += lossless && cut > 0 && !extra;
  }
}

/// A row that fits at the first code, as one pass of the distribution leaves it.
ModelRow BeforeSpread(Workbench& bench, uint32_t index, uint32_t target, int charge) {
  const std::span units =
      bench.Units().subspan(index * bench.grid.unitsPerRow, bench.grid.unitsPerRow);
  uint64_t rowLength = 0, dpcmTotal = 0;
  ModelRow row{charge};
  for (MacroblockData& unit : units) {
    rowLength += unit.cachedLength[1];
    const uint32_t dpcmLength =
        bench.format.isDpcmAllowed
            ? CStudioBlockLengthEstimatorDPCM(bench.Coding()).EstimateLength(unit, true, false) +
                  charge
            : UINT32_MAX;
    dpcmTotal += dpcmLength;
    row.units.push_back({0, dpcmLength});
  }
  if (bench.format.isDpcmAllowed && target >= dpcmTotal) {
    for (ModelRow::Unit& unit : row.units) row.MakeDpcm(unit);
    return row;
  }

  const uint64_t ratio = (uint64_t{target} << 16) / rowLength;
  uint32_t leftover = target, dctUnits = 0;
  for (uint32_t u = 0; u < units.size(); ++u) {
    ModelRow::Unit& unit = row.units[u];
    unit.budget = std::min(static_cast<uint32_t>(ratio * units[u].cachedLength[1] >> 16), kCap);
    if (row.TryDpcm(unit)) continue;
    leftover -= unit.budget;
    ++dctUnits;
  }
  if (dctUnits > 0) {
    row.quotient = leftover / dctUnits;
    row.remainder = leftover % dctUnits;
  }
  return row;
}

enum RowKind {
  kPartlyLossless,  ///< Some units go over to DPCM, and leave so much that others may follow.
  kLargeCuts,       ///< The cap cuts more bits than there are units to take them.
  kSmallCuts,       ///< The remainder runs out, again and again.
  kMostlyLossless,  ///< The few DCT units share what the many DPCM ones leave, beyond the cap.
  kRowKinds,
};

uint32_t RandomLength(RowKind kind, std::mt19937& random) {
  if (kind == kPartlyLossless) return 500 + random() % 1200;
  if (kind == kLargeCuts) return 3000 + random() % 1400;
  // Four times the long ones is more than DPCM takes on noise, four times the short ones less.
  if (kind == kMostlyLossless) return random() % 4 ? 1400 + random() % 100 : 100 + random() % 300;
  return random() % 4 == 0 ? kCap / 4 - 1 + random() % 6 : 3000;
}

/// A row of random lengths and its mirror image, each with a target of about four times their bits.
struct RandomRows {
  RandomRows(uint32_t seed, bool dpcmAllowed) {
    std::mt19937 random(seed);
    const auto kind = static_cast<RowKind>(seed % kRowKinds);
    lengths.resize(10 + random() % 30);
    for (uint32_t& length : lengths) length = RandomLength(kind, random);
    const auto columns = static_cast<uint32_t>(lengths.size());
    target = 4 * std::reduce(lengths.begin(), lengths.end()) + random() % columns;
    format = GridFormat(columns, 2, target);
    format.isDpcmAllowed = dpcmAllowed;
    format.distributionRepeats = 0;
  }

  /// With the kind's own choice of DPCM.
  explicit RandomRows(uint32_t seed)
      : RandomRows(seed,
                   seed % kRowKinds == kPartlyLossless || seed % kRowKinds == kMostlyLossless) {}

  std::unique_ptr<Workbench> Bench(uint32_t workers) const {
    auto bench = std::make_unique<Workbench>(format, workers);
    bench->LoadSynthetic(kFullNoise);
    bench->TransformAndGather();
    const auto columns = static_cast<uint32_t>(lengths.size());
    for (uint32_t u = 0; u < 2 * columns; ++u) {
      DictateLengths(bench->Units()[u],
                     [&](uint32_t) { return lengths[std::min(u, 2 * columns - 1 - u)]; });
    }
    return bench;
  }

  Numbers lengths;  ///< Of the first row.
  uint32_t target;
  FormatRecord format;
};

/// The budgets and the modes of all units.
using Outcome = std::pair<Numbers, Numbers>;

template <class Allocator>
Outcome Allocated(const RandomRows& rows, uint32_t workers) {
  const std::unique_ptr<Workbench> bench = rows.Bench(workers);
  Allocate<Allocator>(*bench);
  return {Budgets(*bench), OfEachUnit(*bench, &MacroblockData::dctCoded)};
}

/// As the in-order spread leaves the rows.
Outcome SpreadInOrder(const RandomRows& rows, int charge, Coverage& coverage) {
  const std::unique_ptr<Workbench> bench = rows.Bench(1);
  Outcome outcome;
  for (uint32_t index = 0; index < 2; ++index) {
    ModelRow row = BeforeSpread(*bench, index, rows.target, charge);
    SpreadInOrder(row, coverage);
    for (const ModelRow::Unit& unit : row.units) {
      outcome.first.push_back(unit.budget);
      outcome.second.push_back(unit.dct);
    }
  }
  return outcome;
}

TEST(LeftoverSpread, ExtendedTapeClassHandsOnWhatTheCapCuts) {
  Coverage coverage;
  for (uint32_t seed = 0; seed < 60; ++seed) {
    const RandomRows rows(seed);
    EXPECT_EQ(Allocated<CBitAllocateExtendedTARVEX>(rows, 2), SpreadInOrder(rows, -9, coverage))
        << "seed " << seed;
  }
  EXPECT_GT(std::min({coverage.remainderCuts, coverage.quotientCuts, coverage.lateDpcm,
                      coverage.cutToDpcm}),
            0);
}

// One lane walks the row as the extended tape class does; more must come to the same, and so
// neither count a bit twice nor miss a unit that the cap makes lossless.
TEST(LeftoverSpread, AnyNumberOfLanesSpreadsAsOneWalkInColumnOrder) {
  Coverage coverage[2];  // Without DPCM and with it.
  for (uint32_t seed = 0; seed < 200; ++seed) {
    for (const bool dpcmAllowed : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "seed " << seed << (dpcmAllowed ? " with" : " without") << " DPCM");
      const RandomRows rows(seed, dpcmAllowed);
      const Outcome one = Allocated<CBitAllocateEx>(rows, 1);
      EXPECT_EQ(one, SpreadInOrder(rows, 1, coverage[dpcmAllowed]));
      for (const uint32_t lanes : {2, 3, 8}) {
        EXPECT_EQ(Allocated<CBitAllocateEx>(rows, lanes), one) << lanes << " lanes";
      }
    }
  }
  for (const Coverage& met : coverage) {
    EXPECT_GT(std::min(met.remainderCuts, met.quotientCuts), 0);
  }
  EXPECT_GT(std::min(coverage[1].lateDpcm, coverage[1].cutToDpcm), 0);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
