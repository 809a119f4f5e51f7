// The decisions of CEstimateQ, from statistics that the tests put into its buffers.
#include "analysis/EstimateQ.h"

#include <gtest/gtest.h>

#include <tuple>

#include "analysis/AnalysisBench.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

constexpr uint8_t kNone = CEstimateQ::kUndecided;

/// A field's complexity is one more than its horizontal luma differences in units of 1024.
FormatRecord TransparentFormat(Scan scan = Scan::kProgressive) {
  FormatRecord format = SmallFormat({16, 32, Sampling::k422, 10}, scan);
  // A complexity equal to a threshold still belongs to the lower class: 24 is class 0, 25 is class
  // 1, 208 is class 2 and 209 is class 3.
  format.precisionClassThreshold = {24, 84, 208, 0};
  format.statisticLimitEnable = {true};
  format.statisticLimits.fill({4096, 4096, 4096, 4096, 4096, 4096});
  format.statisticScale = {};
  format.pairTableIndex = 0;
  format.quantiserCodeAdjust = {};
  format.aqStrength = 0;
  return format;
}

// The complexity must be at least 1, or the unsigned subtraction wraps. For 89 the sum is 88 *
// 1024 = 90112. Only worker 0's luma entry is written, which is enough for a bench with one
// worker.
void SetComplexity(AnalysisBench& bench, uint32_t field, uint32_t complexity) {
  bench.buffers.ThreadDifferenceSums[0][0][field].horizontal[0] = 1024 * (complexity - 1);
}

void Estimate(AnalysisBench& bench) {
  CEstimateQ(bench.Analysis(), bench.Tables()).EstimatePicture();
}

// The two classes differ only where a 0 meets an undecided component. The tape form lets the
// undecided one side with the 0, so {kNone, kNone, 0} is 0 by the unanimous rule and {1, kNone, 0}
// is 0 by majority; the extended form leaves both undecided.
TEST(ComponentVote, FollowsTheRuleOfItsClassAndFormat) {
  const struct {
    std::array<uint8_t, 3> detected;
    std::array<uint8_t, 2> tape, extended;  // Unanimous, and by majority.
  } cases[] = {
      {{2, 2, 2}, {2, 2}, {2, 2}},
      {{1, 2, 3}, {kNone, kNone}, {kNone, kNone}},
      {{3, 3, kNone}, {kNone, 3}, {kNone, 3}},
      {{1, 2, 1}, {kNone, 1}, {kNone, 1}},
      {{1, 2, 2}, {kNone, 2}, {kNone, 2}},
      {{0, 0, kNone}, {0, 0}, {kNone, 0}},
      {{kNone, kNone, 0}, {0, kNone}, {kNone, kNone}},
      {{1, kNone, 0}, {kNone, 0}, {kNone, kNone}},
      {{kNone, kNone, kNone}, {kNone, kNone}, {kNone, kNone}},
  };
  for (const bool majority : {false, true}) {
    FormatRecord format = TransparentFormat();
    format.majorityVote = majority;
    AnalysisBench bench(format);
    const CEstimateQ tape(bench.Analysis(), bench.Tables());
    const CEstimateQExtendedTARVEX extended(bench.Analysis(), bench.Tables());
    for (const auto& test : cases) {
      SCOPED_TRACE(testing::PrintToString(std::pair(test.detected, majority)));
      const auto [a, b, c] = test.detected;
      // The flag serves as the index: false picks the unanimous result, true the one by majority.
      EXPECT_EQ(tape.VoteComponents(a, b, c), test.tape[majority]);
      EXPECT_EQ(extended.VoteComponents(a, b, c), test.extended[majority]);
    }
  }
}

// A vote moves the class only if the complexity is close enough to the voted band, and the
// complexity is then pulled to that band's edge. For a vote of 1, whose band ends at 84, 89 moves
// and becomes 84 while 90 stays in class 2. From below, 80 moves up to class 2 and becomes 85, and
// 79 stays. A vote of 3 does not lift 208 out of class 2, although 209 is next to it.
TEST(PrecisionClass, MovesToTheVoteOnlyFromWithinItsMargin) {
  enum Kind { kPlain, kLowRate, kAdaptive, kSharedTop, kNoBands };
  using Result = std::tuple<int, int, int>;  // The class, q_scale_type and complexity.
  const struct {
    Kind kind;
    uint32_t complexity;
    uint8_t vote;
    Result expected;
  } cases[] = {
      {kPlain, 24, kNone, {0, 0, 24}},   {kPlain, 25, kNone, {1, 0, 25}},
      {kPlain, 209, kNone, {3, 1, 209}}, {kPlain, 89, 1, {1, 0, 84}},
      {kPlain, 90, 1, {2, 0, 90}},       {kPlain, 89, 0, {2, 0, 89}},
      {kPlain, 213, 2, {2, 0, 208}},     {kPlain, 80, 2, {2, 0, 85}},
      {kPlain, 79, 2, {1, 0, 79}},       {kPlain, 208, 3, {2, 0, 208}},
      {kLowRate, 72, 2, {2, 0, 85}},     {kLowRate, 71, 2, {1, 0, 71}},
      {kAdaptive, 3, kNone, {1, 0, 3}},  {kAdaptive, 3, 0, {1, 0, 3}},
      {kSharedTop, 1, 0, {2, 0, 1}},     {kSharedTop, 208, 3, {2, 0, 208}},
      {kSharedTop, 213, 2, {2, 0, 208}}, {kNoBands, 1, 0, {3, 1, 1}},
  };
  for (const auto& [kind, complexity, vote, expected] : cases) {
    FormatRecord format = TransparentFormat();
    // The two rates lie on either side of the boundary. At the lower one the margin below a band
    // is 13 instead of 5, so 72 still reaches the 85 of class 2 and 71 does not.
    format.bitRate = kind == kLowRate ? 562500 : 562501;
    // With the strength at 1, a complexity of 3 ends in class 1 instead of class 0, even when the
    // vote is for 0.
    format.aqStrength = kind == kAdaptive;
    // Thresholds of 0 leave classes 0 and 1 without any complexity, so the lowest one, 1, is
    // already in class 2, and a vote for 0 finds no band to move to.
    if (kind == kSharedTop) format.precisionClassThreshold = {0, 0, 208, 208};
    if (kind == kNoBands) format.precisionClassThreshold = {};
    AnalysisBench bench(format);
    const auto decision =
        CEstimateQ(bench.Analysis(), bench.Tables()).SelectPrecisionClass(vote, complexity);
    // The plus sign promotes the vote to int, so that the message shows a number and not a
    // character.
    EXPECT_EQ(Result(decision.precisionClass, decision.qScaleType, decision.complexity), expected)
        << "kind " << kind << ", complexity " << complexity << ", vote " << +vote;
  }
}

// Catches the class detected for the first component on its way into the vote, and returns it as
// the vote's result so that EstimatePicture carries on normally.
struct VoteObserver : CEstimateQ {
  using CEstimateQ::CEstimateQ;
  uint8_t VoteComponents(uint8_t a, uint8_t, uint8_t) const override { return detected = a; }
  // Mutable because the overridden vote is const.
  mutable uint8_t detected = 0xFF;
};

// In these cases a test holds once the counts up to its own add up to more than 16. {8, 8, 1, 1,
// 0} runs 8, 16, 17, so test 2 is the first: begun at precision 0 that is class 3 - 2 = 1, at 1 it
// is class 2, and at 2 class 3. Precision 3 gives class 1 or nothing, and precision 4 gives class
// 0 even without counts.
TEST(ClassDetection, TakesTheFirstTestThatHoldsFromTheFormatsDcPrecisionOn) {
  const struct {
    BlockSumCounts counts;
    std::array<uint8_t, 5> byDcPrecision;
  } cases[] = {
      {{17, 1, 0, 0, 0}, {3, 3, 3, 1, 0}},
      {{16, 1, 1, 0, 0}, {2, 3, 3, 1, 0}},
      {{8, 8, 1, 1, 0}, {1, 2, 3, 1, 0}},
      {{4, 4, 8, 1, 8}, {0, 1, 2, 1, 0}},
      {{4, 4, 7, 1, 8}, {kNone, kNone, kNone, kNone, 0}},
      {{0, 0, 0, 0, 0}, {kNone, kNone, kNone, kNone, 0}},
  };
  for (uint32_t dcPrecision = 0; dcPrecision < 5; ++dcPrecision) {
    FormatRecord format = TransparentFormat();
    format.intraDcPrecision = dcPrecision;
    AnalysisBench bench(format, 2);
    VoteObserver estimator(bench.Analysis(), bench.Tables());
    for (const auto& [counts, expected] : cases) {
      for (uint32_t k = 0; k < counts.size(); ++k) {
        // Neither worker's share is enough alone: 17 is split into 8 and 9, so the class is right
        // only if the workers' counts are added first.
        bench.buffers.ThreadBlockSumCounts[0][0][0][0][k] = counts[k] / 2;
        bench.buffers.ThreadBlockSumCounts[1][0][0][0][k] = counts[k] - counts[k] / 2;
      }
      estimator.EstimatePicture();
      EXPECT_EQ(estimator.detected, expected[dcPrecision])
          << testing::PrintToString(counts) << " from test " << dcPrecision;
      EXPECT_EQ(bench.state.voteUndecided[0][0], expected[dcPrecision] == kNone);
    }
  }
}

// Complexity 89 lies in class 2 but within reach of class 1, so the class shows whether the vote
// was used. voteUndecided tells how the vote itself went, whatever the format then makes of it.
TEST(PictureDecision, FormatCanOverrideTheVoteButNotTheRecordOfIt) {
  using Result = std::tuple<int, int, bool>;  // The class, q_scale_type and voteUndecided.
  const auto decide = [](const FormatRecord& format, const BlockSumCounts& counts) {
    AnalysisBench bench(format);
    // All components get the same counts, so the vote is unanimous.
    bench.buffers.ThreadBlockSumCounts[0][0][0].fill(counts);
    SetComplexity(bench, 0, 89);
    Estimate(bench);
    return Result(bench.state.precisionClass[0], bench.state.qScaleType[0],
                  bench.state.voteUndecided[0][0]);
  };
  constexpr BlockSumCounts kForClass1 = {8, 8, 1, 1, 0};
  FormatRecord format = TransparentFormat();
  EXPECT_EQ(decide(format, kForClass1), Result(1, 0, false));
  format.forceUndecided = true;
  EXPECT_EQ(decide(format, kForClass1), Result(2, 0, false));

  format = TransparentFormat();
  format.forcePrecisionClass = true;
  format.forcedPrecisionClass = 3;
  format.forcedQScaleType = 1;
  EXPECT_EQ(decide(format, kForClass1), Result(3, 1, false));
  EXPECT_EQ(decide(format, {}), Result(3, 1, true));
}

// The workers' sums are added, rounded to units of 1024 and increased by one: 15 * 1024 + 511
// gives 16, and one more gives 17. Two sums of 1 << 25 make 65536 units, which wrap to nothing, so
// the further 32 give 33. A single 1 << 25 makes 32768 units, which are limited to 1023.
TEST(PictureDecision, RoundsWrapsAndClampsOnItsWayToTheCode) {
  using Result = std::tuple<int, int, int>;  // The complexity, code and activity level.
  const struct {
    std::array<uint32_t, 2> workerSums;
    Result expected;
  } cases[] = {
      {{0, 0}, {1, 1, 0}},  // The adjustment would give code -1.
      {{15 * 1024, 511}, {16, 6, 0}},
      {{15 * 1024, 512}, {17, 7, 1}},
      {{1 << 25, (1 << 25) + 32 * 1024}, {33, 9, 2}},
      {{199 * 1024, 0}, {200, 31, 3}},  // The adjustment would give code 35.
      {{399 * 1024, 0}, {400, 22, 3}},  // Non-linear: scale 50 is reached by code 23.
      {{1 << 25, 0}, {1023, 30, 3}},
  };
  FormatRecord format = TransparentFormat();
  // The adjustment comes before the code is limited to 1 to 31: class 2 adds 10, which turns 25
  // into 35 and then into 31.
  format.quantiserCodeAdjust = {-2, 1, 10, 0, -1};
  AnalysisBench bench(format, 2);
  for (const auto& [sums, expected] : cases) {
    for (uint32_t w = 0; w < 2; ++w) {
      // The entries of 99999 are decoys: chroma and vertical sums must have no effect on the
      // complexity.
      bench.buffers.ThreadDifferenceSums[w][0][0] = {{sums[w], 99999, 99999}, {99999}};
    }
    Estimate(bench);
    const FieldQuantiserState& state = bench.state;
    EXPECT_EQ(
        Result(state.previousLevelValue[0], state.estimatedCode[0][0], state.activityLevel[0][0]),
        expected);
  }
}

// A field counts as changed when it differs by more than 10 from the field before it, and a
// picture's first field is compared with the last field of the picture before. So 31 after 21 is
// no change, but 31 after 100 is.
TEST(PictureDecision, ComparesEachFieldWithTheOneBeforeItInTime) {
  const struct {
    PerField<uint32_t> complexity;
    PerField<bool> changed;
  } pictures[] = {
      {{10, 21}, {false, true}},
      {{31, 100}, {false, true}},
      {{31, 21}, {true, false}},
  };
  AnalysisBench bench(TransparentFormat(Scan::kInterlaced));
  for (const auto& [complexity, changed] : pictures) {
    for (uint32_t f = 0; f < 2; ++f) SetComplexity(bench, f, complexity[f]);
    Estimate(bench);
    EXPECT_EQ(bench.state.levelChanged[0], changed) << testing::PrintToString(complexity);
  }
}

// Both directions have to be high enough: for format 301, 9001 with 6000 does not switch, nor does
// 9000 with 9000, but 9001 with 6001 does. Format 305 switches at half those figures, here in its
// second field, and 501 does not switch at 9001 each.
TEST(PictureDecision, SwitchesMatricesWhenAFieldScoresMoreThanFour) {
  const struct {
    uint32_t formatCode, field;
    uint32_t horizontal, vertical;  // Of one component each.
    bool switches;
  } cases[] = {
      {301, 0, 9001, 6000, false}, {301, 0, 9001, 6001, true}, {301, 0, 9000, 9000, false},
      {305, 1, 4501, 3000, false}, {305, 1, 4501, 3001, true}, {501, 0, 9001, 9001, false},
  };
  for (const auto& [code, field, horizontal, vertical, switches] : cases) {
    AnalysisBench bench(FormatTable[*FindFormatRow(code, false)]);
    // The horizontal sum goes to the first component and the vertical one to the third, so the
    // score has to take in more than luma.
    bench.buffers.ThreadDifferenceSums[0][0][field] = {{1024 * horizontal},
                                                       {0, 0, 1024 * vertical}};
    Estimate(bench);
    EXPECT_EQ(bench.Tables().Tables(0).lumaMatrix != bench.extension.intraQuantiserMatrix, switches)
        << code << ": " << horizontal << ", " << vertical;
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
