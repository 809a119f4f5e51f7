/*
 * Checks how macroblocks are graded into classes by their activity and by colour zones. A bench
 * holds the format, the state and a synthetic picture; CActivity measures it and the classes are
 * read back from the units. Stripes give the pictures exact activities. The tests that reuse one
 * CActivity cover the average it carries from one measurement to the next.
 */
#include "analysis/Activity.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "analysis/AnalysisBench.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

using Classes = std::vector<int>;

/// A row of macroblocks in each field, whose classes are the measured ones.
FormatRecord ActivityFormat(uint32_t macroblocks, Scan scan = Scan::kProgressive,
                            Sampling sampling = Sampling::k422) {
  FormatRecord format =
      SmallFormat({16 * macroblocks, scan == Scan::kInterlaced ? 32u : 16u, sampling, 10}, scan);
  format.is60P = false;
  format.aqStrength = 3;
  format.aqFixedReference = true;
  format.aqReferenceActivity = {4, 23, 50, 0};
  format.colourZoneEnable = {};
  // Four indices in a row share a class and the pattern repeats after 32: index 28 gives 7, index
  // 32 gives 0.
  for (uint8_t i = 0; i < 64; ++i) format.activityClassMap[i] = i / 4 % 8;
  return format;
}

/// Stripes that give each column of macroblocks the wanted activity.
void LoadActivities(AnalysisBench& bench, const std::vector<int>& activities) {
  bench.Load(MakePicture(PictureFormatOf(bench.format), [&](int c, int x, int) {
    // Activity 4 gives columns of 0 and 6, so the mean is 3 and so is the distance from it; the
    // activity is one more than that distance.
    return c == 0 ? x % 2 * 2 * (activities[x / 16] - 1) : 0;
  }));
}

Classes Measure(AnalysisBench& bench, CActivity& activity) {
  activity.Measure();
  // The averages are updated after the measurement, so they first matter in the next call.
  activity.UpdateGroupAverages();
  Classes classes;
  for (const MacroblockData& unit : bench.Units()) classes.push_back(unit.aqClass);
  return classes;
}

Classes MeasureOnce(AnalysisBench& bench) {
  CActivity activity(bench.Analysis());
  return Measure(bench, activity);
}

TEST(Activity, IsGradedAgainstTheLevelsReferenceAndLimitedByTheStrength) {
  // Activity 4 against 46, and 32 against 8, lie exactly on a threshold.
  const std::vector<int> activities = {1, 4, 5, 8, 32, 33, 46, 500};
  const struct {
    uint8_t level, strength;
    Classes expected;
  } cases[] = {
      {0, 3, {1, 2, 3, 4, 5, 6, 6, 7}}, {1, 3, {0, 0, 1, 1, 3, 3, 4, 6}},
      {3, 3, {7, 7, 7, 7, 7, 7, 7, 7}}, {1, 2, {2, 2, 2, 2, 3, 3, 4, 5}},
      {1, 1, {3, 3, 3, 3, 3, 3, 4, 4}},
  };
  // At level 1 the classes span 0 to 6 at strength 3, 2 to 5 at strength 2 and 3 to 4 at strength
  // 1; level 3 has reference 0 and gives 7 throughout.
  for (const auto& [level, strength, expected] : cases) {
    FormatRecord format = ActivityFormat(8);
    format.aqStrength = strength;
    AnalysisBench bench(format);
    bench.state.activityLevel[0][0] = level;
    LoadActivities(bench, activities);
    EXPECT_EQ(MeasureOnce(bench), expected) << "level " << +level << ", strength " << +strength;
  }
}

TEST(Activity, IsThatOfTheCalmestLumaBlockOrInRgbOfAnyBlock) {
  for (const Sampling sampling : {Sampling::k422, Sampling::k444}) {
    AnalysisBench bench(ActivityFormat(1, Scan::kProgressive, sampling));
    bench.Load(MakePicture(PictureFormatOf(bench.format), [](int c, int x, int y) {
      // Component 0 is calmest in its lower right block, where 20 gives activity 21; component 2
      // has 6 in its lower half, which counts in 4:4:4 alone and gives 7.
      const int deviations[] = {x >= 8 && y >= 8 ? 20 : 100, 100, y >= 8 ? 6 : 100};
      return x % 2 * 2 * deviations[c];
    }));
    MeasureOnce(bench);
    EXPECT_EQ(bench.Units()[0].activity, sampling == Sampling::k422 ? 21u : 7u);
  }
}

TEST(Activity, RunningAverageServesUntilTheLevelChanges) {
  FormatRecord format = ActivityFormat(2, Scan::kInterlaced);
  format.aqFixedReference = false;
  AnalysisBench bench(format);
  CActivity activity(bench.Analysis());
  bench.state.activityLevel[0] = {0, 2};  // References of 8 and 100.
  bench.state.levelChanged[0] = {false, false};

  LoadActivities(bench, {4, 87});
  EXPECT_EQ(Measure(bench, activity), Classes({2, 6, 2, 6})) << "no average yet";
  EXPECT_EQ(Measure(bench, activity), Classes({0, 5, 0, 5})) << "45.5 rounds up to 46";
  bench.state.levelChanged[0] = {true, false};
  EXPECT_EQ(Measure(bench, activity), Classes({2, 6, 2, 6})) << "field 1 follows field 0";
  // Field 0 keeps the average of 46 while field 1 returns to its own level's reference of 100.
  bench.state.levelChanged[0] = {false, true};
  EXPECT_EQ(Measure(bench, activity), Classes({0, 5, 0, 4}));
}

TEST(Activity, FixedReferencesAndHighPictureRatesIgnoreTheAverage) {
  for (const bool is60P : {false, true}) {
    FormatRecord format = ActivityFormat(2);
    format.is60P = is60P;
    format.aqFixedReference = !is60P;
    AnalysisBench bench(format);
    CActivity activity(bench.Analysis());
    bench.state.levelChanged[0] = {false, false};
    LoadActivities(bench, {4, 87});
    // The second round would give 0 and 5 if the average of 46 were used.
    for (int n = 0; n < 2; ++n) EXPECT_EQ(Measure(bench, activity), Classes({2, 6}));
  }
}

/// The index into activityClassMap of one macroblock. The zones test component 1 alone: 0 and 1
/// take the value 100 and 2 takes 200.
template <typename Function>
int MapIndex(Sampling sampling, std::array<bool, 3> enabled, uint8_t count, Function component1) {
  FormatRecord format = ActivityFormat(1, Scan::kProgressive, sampling);
  format.aqReferenceActivity.fill(0);  // Class 7.
  // The identity map makes the class equal to the index; class 7 starts at 4 * 7 = 28, and the
  // zones add to it.
  std::iota(format.activityClassMap.begin(), format.activityClassMap.end(), 0);
  format.colourZoneEnable = enabled;
  format.colourZoneLow = {{{0, 100, 0}, {0, 100, 0}, {0, 200, 0}}};
  format.colourZoneHigh = {{{0, 100, 0}, {0, 100, 0}, {0, 200, 0}}};
  format.colourZoneCount.fill(count);
  AnalysisBench bench(format);
  bench.Load(MakePicture(PictureFormatOf(format),
                         [&](int c, int x, int y) { return c == 1 ? component1(x, y) : 0; }));
  return MeasureOnce(bench)[0];
}

TEST(ColourZones, EachMovesTheIndexWhenItHoldsMoreThanItsCount) {
  const auto halves = [](int, int y) { return y < 8 ? 100 : 200; };
  // Half of the 256 places hold 100 and half 200, so their 128 exceeds a count of 127 but not one
  // of 128; the three zones add 2 + 1 + 16 = 19.
  EXPECT_EQ(MapIndex(Sampling::k444, {true, false, false}, 127, halves), 28 + 2);
  EXPECT_EQ(MapIndex(Sampling::k444, {false, true, false}, 127, halves), 28 + 1);
  EXPECT_EQ(MapIndex(Sampling::k444, {false, false, true}, 127, halves), 28 + 16);
  EXPECT_EQ(MapIndex(Sampling::k444, {true, true, true}, 127, halves), 28 + 19);
  EXPECT_EQ(MapIndex(Sampling::k444, {true, true, true}, 128, halves), 28);
}

TEST(ColourZones, RightHandLumaBlocksMeetComponent1OnePlaceLate) {
  const struct {
    Sampling sampling;
    int x, y;
    uint8_t hits;
  } cases[] = {
      {Sampling::k422, 0, 0, 3}, {Sampling::k422, 3, 12, 2},  {Sampling::k422, 7, 7, 1},
      {Sampling::k444, 8, 0, 1}, {Sampling::k444, 15, 15, 1},
  };
  // At 4:2:2 a sample of component 1 serves two luma samples on average, yet the first of a line
  // counts three times and the last once.
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << test.x << ", " << test.y);
    const auto oneSample = [&](int x, int y) { return x == test.x && y == test.y ? 100 : 0; };
    // The two counts pin the number of hits: one below it is exceeded, the number itself is not.
    EXPECT_EQ(MapIndex(test.sampling, {true}, test.hits - 1, oneSample), 28 + 2);
    EXPECT_EQ(MapIndex(test.sampling, {true}, test.hits, oneSample), 28);
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
