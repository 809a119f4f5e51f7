/*
 * Tests the binary searches, which give each DCT unit the finest code whose length fits its budget
 * and then set the budget to that length. The first tests dictate the length at each code, so the
 * expected codes follow by arithmetic. The lane searches are then compared with the row search on
 * a synthetic picture, for many numbers of workers. The last test reads the cached lengths
 * afterwards to see which codes a seeded search has estimated.
 */
#include <gtest/gtest.h>

#include <random>

#include "ratecontrol/AllocationBench.h"
#include "ratecontrol/search/LaneSearch.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

void MakeDct(MacroblockData& unit, uint32_t budget) {
  unit.dctCoded = true;
  unit.budgetBits = budget;
}

/// Ten bits less at each code.
uint32_t SteadyLength(uint32_t code) { return 400 - 10 * code; }

// Unit n gets the length at code n as its budget, so n is the first code that fits. Unit 0 would
// fit below the smallest code, and unit 32, with 80 bits, does not even fit the 90 of code 31.
TEST(BinarySearch, FindsTheFinestCodeThatFitsAndThatThePrecisionAllows) {
  const struct {
    FieldCodingParameters field;
    uint32_t minimum;
  } cases[] = {{{0, false}, 1}, {{1, false}, 1}, {{2, false}, 2}, {{3, false}, 4},
               {{0, true}, 1},  {{1, true}, 2},  {{2, true}, 4},  {{3, true}, 8}};
  for (const auto& [field, minimum] : cases) {
    Workbench bench(GridFormat(33, 1));
    bench.fieldParameters.fill(field);
    Numbers codes, lengths;
    for (uint32_t firstFitting = 0; firstFitting <= 32; ++firstFitting) {
      MakeDct(bench.Units()[firstFitting], SteadyLength(firstFitting));
      DictateLengths(bench.Units()[firstFitting], SteadyLength);
      // With a minimum of 8, the unit that fits from code 5 still gets code 8, and its budget
      // becomes 320.
      codes.push_back(std::clamp(firstFitting, minimum, 31u));
      lengths.push_back(SteadyLength(codes.back()));
    }
    CBinarySearch(bench.Fields()).SearchRows();
    EXPECT_EQ(Codes(bench), codes);
    EXPECT_EQ(Budgets(bench), lengths);
  }
}

TEST(BinarySearch, CarriesSixUnitsOnButNotThroughDpcmNorIntoTheNextRow) {
  FormatRecord format = GridFormat(18, 2);
  format.carryToUnitPlus6 = true;
  Workbench bench(format);
  for (MacroblockData& unit : bench.Units()) {
    MakeDct(unit, SteadyLength(20));
    DictateLengths(unit, SteadyLength);
  }
  Numbers expected(36, 20);
  // The columns are all in the first row; the second keeps 200 bits and code 20 throughout. Column
  // 6 has 205 + 50 = 255 bits, which code 15 fits with 250. Column 13 has 200 - 90 = 110, just the
  // length at code 29.
  const auto set = [&](uint32_t column, uint32_t budget, uint32_t code) {
    bench.Units()[column].budgetBits = budget;
    expected[column] = code;
  };
  set(0, 440, 1);   // Leaves 50.
  set(6, 205, 15);  // Leaves 5.
  set(12, 205, 19);
  set(1, 0, 31);   // Owes 90.
  set(7, 20, 31);  // Counts as a budget of 0, and so owes no more.
  set(13, 200, 29);
  set(2, 1000, 1);
  set(8, 77, 1);
  // Column 2 leaves 610 bits, but this unit neither uses them nor hands them on: its budget stays
  // at 77 and column 14 at code 20. Column 17 leaves as much, and column 5 of the next row gets
  // none of it.
  bench.Units()[8].dctCoded = false;
  set(17, 1000, 1);

  CBinarySearch(bench.Fields()).SearchRows();
  EXPECT_EQ(Codes(bench), expected);
  EXPECT_EQ(bench.Units()[8].budgetBits, 77u);
}

/// The codes and lengths of a picture of random modes and budgets.
template <class Search, typename... Seeds>
std::pair<Numbers, Numbers> SearchPicture(bool carry, uint32_t workers, const Seeds&... seeds) {
  FormatRecord format = GridFormat(41, 2);
  format.carryToUnitPlus6 = carry;
  Workbench bench(format, workers);
  bench.fieldParameters.fill({2, false});
  bench.LoadSynthetic(600);
  bench.TransformAndGather();
  std::mt19937 random(1);
  for (MacroblockData& unit : bench.Units()) {
    unit.dctCoded = random() % 8 != 0;
    unit.budgetBits = random() % 1500;
  }
  bench.RunWorkers([&](Workbench::Worker& worker) {
    Search search(worker.fields, seeds...);
    // The workers share one barrier, which a search of this kind gets before it starts on its
    // rows.
    if constexpr (std::is_base_of_v<IBinarySearchEx, Search>) search.SetBarrier(&bench.barrier);
    search.SearchRows();
  });
  return {Codes(bench), Budgets(bench)};
}

TEST(LaneSearch, GivesTheCodesOfTheRowSearch) {
  const RowQuantiserPairs pairs = {RowQuantiserPair{5, 7}, RowQuantiserPair{15, 22}};
  // Carrying has to change the result, or the comparisons with carry would show nothing new.
  ASSERT_NE(SearchPicture<CBinarySearch>(true, 1), SearchPicture<CBinarySearch>(false, 1));
  for (const bool carry : {false, true}) {
    const auto plain = SearchPicture<CBinarySearch>(carry, 1);
    const auto seeded = SearchPicture<CBinarySearchFast>(carry, 1, pairs);
    // Lengths that the first two phases have cached change the seeded search's opening move.
    const auto seededInPhases = SearchPicture<CBinarySearchFastEx>(carry, 7, pairs);
    // The numbers lie on both sides of the carry distance of six, and 50 is more than the 41 units
    // of a row.
    for (const uint32_t workers : {1, 2, 4, 6, 8, 50}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, carry " << carry);
      EXPECT_EQ(SearchPicture<CBinarySearchEx>(carry, workers), plain);
      EXPECT_EQ(SearchPicture<CBinarySearchFastEx>(carry, workers, pairs),
                carry && workers >= 6 ? seededInPhases : seeded);
    }
  }
}

// The codes in the last column are the ones newly estimated. With 10 and 15 known and 13 the first
// that fits, 12 proves too long and 13 fits, which settles it.
TEST(SeededSearch, MovesItsBracketUntilItMeetsACodeAlreadyTried) {
  const struct {
    bool paired;
    Numbers known;  // The pair, if there is one.
    uint32_t firstFitting;
    Numbers estimated;
  } cases[] = {
      {true, {10, 15}, 13, {12, 13}},
      {true, {22, 25}, 27, {26, 27, 28}},
      {true, {4, 6}, 10, {9, 10, 12, 18}},
      {true, {4, 6}, 20, {18, 19, 20, 21, 24}},
      {true, {10, 15}, 7, {6, 7, 8, 9}},
      {true, {2, 3}, 1, {1}},
      {true, {15, 15}, 3, {1, 2, 3, 4, 5, 8}},
      {true, {22, 31}, 32, {}},
      {false, {10, 15}, 12, {1, 8, 11, 12}},
      {false, {}, 20, {1, 16, 19, 20, 23}},
      {false, {10, 31}, 32, {}},
  };
  Workbench bench(GridFormat(1, 1));
  bench.LoadSynthetic(kFullNoise);
  bench.TransformAndGather();
  MacroblockData& unit = bench.Units()[0];
  CStudioBlockLengthEstimatorDCT estimator(bench.Coding());
  estimator.SetFieldParameters(bench.Fields().Field(0));
  // Entry 32 stays 0. As a budget it is one that no code fits, and the search then has to end at
  // 31.
  Numbers lengths(33, 0);
  for (uint32_t code = 31; code >= 1; --code) {
    lengths[code] = estimator.EstimateLengthFromCoefficients(unit, code);
    // Lengths must fall strictly, or a budget would not tell which code fits first.
    ASSERT_GT(lengths[code], lengths[code + 1]);
  }

  for (const auto& [paired, known, firstFitting, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(std::tuple(paired, known, firstFitting)));
    MakeDct(unit, lengths[firstFitting]);
    // The cases share one unit, so lengths cached by the last case have to go first.
    unit.cachedLength = {};
    for (const uint32_t code : known) unit.cachedLength[code] = lengths[code];
    RowQuantiserPairs pairs(1);
    if (paired) pairs[0] = {static_cast<uint8_t>(known[0]), static_cast<uint8_t>(known[1])};

    CBinarySearchFast(bench.Fields(), pairs).SearchRows();
    EXPECT_EQ(unit.quantiserCode, std::min(firstFitting, 31u));
    EXPECT_EQ(unit.budgetBits, lengths[unit.quantiserCode]);
    Numbers estimated;
    for (uint32_t code = 1; code <= 31; ++code) {
      // Real lengths are above 0, so a filled entry that was not known before comes from the
      // search.
      if (unit.cachedLength[code] != 0 && std::ranges::count(known, code) == 0) {
        estimated.push_back(code);
      }
    }
    EXPECT_EQ(estimated, expected);
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
