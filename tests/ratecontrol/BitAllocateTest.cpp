// The allocators on dictated lengths. At dct_precision 3 their ladder is 4, 6, 10, 15, 22, 31.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ratecontrol/AllocationBench.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

constexpr FieldCodingParameters kFinest{3, false};

template <class Allocator>
using EveryAllocator = testing::Test;
using Allocators = testing::Types<CBitAllocate, CBitAllocateExtendedTARVEX, CBitAllocateEx>;
TYPED_TEST_SUITE(EveryAllocator, Allocators);

// Row 1 takes 1200 bits at code 31 and 2000 at the code before. The target of 1000 lies a quarter
// of that step further down, so its units get 700 - 600 / 4 = 550 and 500 - 200 / 4 = 450. Row 2
// lies halfway between 600 and 1400, which gives 500 each. Row 3 takes 250 at every code and is
// scaled up by 4.
TYPED_TEST(EveryAllocator, BudgetsARowFromItsOwnLengthsWhereverTheSearchStarts) {
  // Row 0 leaves the search at the last index, where row 1 is too long as well.
  const struct {
    uint32_t atCode31, beforeCode31;
  } lengths[] = {{4000, 9000}, {4000, 5000}, {700, 1300}, {500, 700},
                 {300, 700},   {300, 700},   {100, 100},  {150, 150}};
  for (const uint32_t workers : {1, 2, 3}) {
    Workbench bench(GridFormat(2, 4, 1000), workers);
    bench.fieldParameters.fill(kFinest);
    for (size_t u = 0; u < std::size(lengths); ++u) {
      DictateLengths(bench.Units()[u], [&](uint32_t code) {
        return code == 31 ? lengths[u].atCode31 : lengths[u].beforeCode31;
      });
    }
    Allocate<TypeParam>(bench);
    const Numbers budgets = Budgets(bench);
    // The budgets of row 0 are not compared; it matters for where it leaves the search.
    EXPECT_EQ(Numbers(budgets.begin() + 2, budgets.end()), Numbers({550, 450, 500, 500, 400, 600}))
        << workers << " workers";
  }
}

TYPED_TEST(EveryAllocator, BudgetsEachPictureAsIfItCameFirst) {
  // Rows too long at every code, rows that fit at the first, and rows in between, each picture's
  // rows in another order; a worker's search may start where its last picture ended.
  const auto length = [](uint32_t kind, uint32_t code) -> uint32_t {
    if (kind == 0) return 5000 - code;
    if (kind == 1) return 100 - code;
    // Two such units take 1800 bits at the codes up to 10 and 600 from 15 on, with the target of
    // 1000 in between.
    return code < 15 ? 900 : 300;
  };
  const uint32_t firstKinds[] = {0, 1, 2, 0, 2, 1, 1, 0};
  const auto setUp = [&](Workbench& bench, uint32_t firstKind) {
    for (uint32_t u = 0; u < bench.grid.unitCount; ++u) {
      // From first kind 2, for example, the rows are of the kinds 2, 0, 1 and 2.
      const uint32_t kind = (firstKind + u / bench.grid.unitsPerRow) % 3;
      DictateLengths(bench.Units()[u], [&](uint32_t code) { return length(kind, code); });
    }
  };
  const auto newBench = [](uint32_t workers) {
    auto bench = std::make_unique<Workbench>(GridFormat(2, 4, 1000), workers);
    bench->fieldParameters.fill(kFinest);
    return bench;
  };
  for (const uint32_t workers : {1, 2, 3}) {
    const auto bench = newBench(workers);
    std::vector<Numbers> budgets;
    // The callback comes before each picture, so it has to save the budgets of the one before,
    // ahead of the new lengths. Those of the last picture are saved after the call.
    Allocate<TypeParam>(*bench, std::size(firstKinds), [&](int n) {
      if (n > 0) budgets.push_back(Budgets(*bench));
      setUp(*bench, firstKinds[n]);
    });
    budgets.push_back(Budgets(*bench));

    for (size_t n = 0; n < std::size(firstKinds); ++n) {
      // A new bench has no earlier picture, and with the same number of workers the history is all
      // that differs.
      const auto alone = newBench(workers);
      setUp(*alone, firstKinds[n]);
      Allocate<TypeParam>(*alone);
      EXPECT_EQ(budgets[n], Budgets(*alone)) << workers << " workers, picture " << n;
    }
  }
}

// With selector 5 a row gets its own first fitting code, but none finer than that of row 0. The
// floor is row 0 and not the row above: after 20, the last row of the first case goes back to 17.
// With selector 4 the codes are odd as well, so 16 becomes 17 and 20 becomes 21.
TYPED_TEST(EveryAllocator, WithAPatternRowsStartFromTheFirstRowsCodeAndOnlyGetCoarser) {
  const struct {
    uint32_t selector;
    Numbers firstFitting, expected;  // For each row.
  } cases[] = {
      {5, {16, 3, 20, 17}, {16, 16, 20, 17}}, {5, {17, 32, 1, 18}, {17, 31, 17, 18}},
      {5, {1, 2, 1, 1}, {1, 2, 1, 1}},        {5, {32, 1, 1, 1}, {31, 31, 31, 31}},
      {4, {16, 3, 20, 17}, {17, 17, 21, 17}}, {4, {1, 2, 32, 1}, {1, 3, 31, 1}},
      {4, {30, 1, 1, 1}, {31, 31, 31, 31}},   {4, {28, 1, 1, 1}, {29, 29, 29, 29}},
  };
  constexpr uint32_t kColumns = 5;
  for (const auto& test : cases) {
    FormatRecord format = GridFormat(kColumns, 4, kColumns * 100);
    format.quantiserPatternSelector = test.selector;
    Workbench bench(format, ControlFor(format, 3, QuantiserPatternMode));
    Numbers expected;
    for (uint32_t u = 0; u < bench.grid.unitCount; ++u) {
      // The target is 100 bits a unit, so a row fits from its firstFitting on. At 32 each unit
      // still has 101 bits at code 31, and the row ends there without fitting.
      DictateLengths(bench.Units()[u],
                     [&](uint32_t code) { return 100 + test.firstFitting[u / kColumns] - code; });
      expected.push_back(test.expected[u / kColumns]);
    }
    Allocate<TypeParam>(bench);
    EXPECT_EQ(Codes(bench), expected) << "selector " << test.selector;
  }
}

TYPED_TEST(EveryAllocator, CodesARowLosslesslyFromTheBitAtWhichItFits) {
  // The tape classes count a DPCM unit's headers as 9 bits less than a DCT unit's; the lanes 1
  // more.
  constexpr int kCharge = std::is_same_v<TypeParam, CBitAllocateEx> ? 1 : -9;
  const auto allocate = [](uint32_t target) {
    FormatRecord format = GridFormat(4, 1, target);
    format.isDpcmAllowed = true;
    auto bench = std::make_unique<Workbench>(format, 2);
    bench->LoadSynthetic(kFullNoise);
    bench->TransformAndGather();
    for (MacroblockData& unit : bench->Units()) DictateLengths(unit, [](uint32_t) { return 9000; });
    // Unit 0 is so short as DCT that its share of the row stays far below its DPCM length. It
    // therefore shows whether the row as a whole went lossless.
    DictateLengths(bench->Units()[0], [](uint32_t) { return 10; });
    Allocate<TypeParam>(*bench);
    return bench;
  };
  uint32_t total = 0;
  // The target is ample here, so the budgets are the DPCM lengths. Adding -9 wraps around in
  // unsigned arithmetic and still takes 9 off the sum.
  for (const uint32_t length : Budgets(*allocate(1 << 20))) total += length + kCharge;
  EXPECT_EQ(OfEachUnit(*allocate(total), &MacroblockData::dctCoded), Numbers({0, 0, 0, 0}));
  EXPECT_TRUE(allocate(total - 1)->Units()[0].dctCoded);
}

// Each field has one row of one unit, with 1024 bits at code 1 and 512 at the others. The first
// field's target falls to 1000 - 200 = 800. The second field's overhead exceeds its target by a
// bit, and its unit ends at 512. The lanes give both units the full 1000.
TEST(TapeAllocator, TakesHeaderOverheadFromEachFieldsTargetUnlikeTheLanes) {
  FormatRecord format = Resized(GridFormat(1, 2, 1000), 16, 32);
  format.isInterlace = true;
  format.subtractHeaderOverhead = true;
  format.headerOverhead = {200, 1001};
  Workbench bench(format);
  for (MacroblockData& unit : bench.Units()) {
    DictateLengths(unit, [](uint32_t code) { return code == 1 ? 1024 : 512; });
  }
  Allocate<CBitAllocateExtendedTARVEX>(bench);
  EXPECT_EQ(Budgets(bench), Numbers({800, 512}));
  Allocate<CBitAllocateEx>(bench);
  EXPECT_EQ(Budgets(bench), Numbers({1000, 1000}));
}

// The units of a progressive picture share one direction, 1 in the first picture and 0 in the
// second. Those of an interlaced picture lie in different fields and get different ones.
TEST(TapeAllocator, AlternatesTheDpcmDirectionUnlessTheFormatFixesIt) {
  const struct {
    bool fixed, interlaced;
    int pictures;
    Numbers expected;
  } cases[] = {{true, true, 2, {1, 1}},
               {false, true, 2, {0, 1}},
               {false, false, 1, {1, 1}},
               {false, false, 2, {0, 0}}};
  for (const auto& [fixed, interlaced, pictures, expected] : cases) {
    FormatRecord format = GridFormat(1, 2, 1 << 20);
    format.isDpcmAllowed = true;
    format.isInterlace = interlaced;
    format.fixedDpcmDirection = fixed;
    format.dpcmDirection = 1;
    Workbench bench(format);
    bench.LoadSynthetic(300);
    bench.TransformAndGather();
    Allocate<CBitAllocate>(bench, pictures);
    EXPECT_EQ(OfEachUnit(bench, &MacroblockData::dpcmDirection), expected);
  }
}

// In the first case the short unit keeps its 100 bits, and the other four share 4900, which is
// 1225 each. In the second case each sweep finds one more unit that fits: after 1 and 1100 are
// settled, 3899 bits are left for three units, or 1299 each.
TEST(EvenShare, GoesToTheLongUnitsWhatTheShortOnesLeaveForUpToFourSweeps) {
  const struct {
    Numbers lengths, budgets;
    uint32_t share;
  } cases[] = {
      {{100, 5000, 5000, 5000, 5000}, {100, 1225, 1225, 1225, 1225}, 1225},
      // The shares are 1000, 1249, 1299, 1319 and, too late for the budgets, 1329.
      {{1, 1100, 1260, 1310, 9000}, {1, 1100, 1260, 1310, 1319}, 1329},
  };
  for (const auto& test : cases) {
    for (const uint32_t workers : {1, 3, 7}) {
      Workbench bench(GridFormat(5, 1, 5000), workers);
      bench.fieldParameters.fill(kFinest);
      for (uint32_t u = 0; u < 5; ++u) {
        DictateLengths(bench.Units()[u], [&](uint32_t) { return test.lengths[u]; });
      }
      Allocate<CBitAllocate_444_12bit_Velm>(bench);

      EXPECT_EQ(Budgets(bench), test.budgets);
      // The limit comes from the last share, 1329 in the second case, even though the budgets stop
      // at 1319.
      EXPECT_EQ(OfEachUnit(bench, &MacroblockData::bitLimit), Numbers(5, test.share + 30));
      for (const MacroblockData& unit : bench.Units()) EXPECT_EQ(unit.cachedLength[31], 0u);
      // Seven workers are more than the five units, so this also covers workers that may have had
      // no unit to do.
      for (uint32_t w = 0; w < workers; ++w) {
        EXPECT_EQ(bench.Tables(w).Tables(0).lumaMatrix[1], 255);
      }
    }
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
