// The second phase of CEstimateQ: from the statistics of all workers to each field's settings.
#include "analysis/EstimateQ.h"

#include <algorithm>
#include <cstdlib>

#include "records/IntraMatrix.h"
#include "records/QuantiserScale.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

constexpr uint8_t ComplexityShiftTable[] = {20, 19, 18, 18, 23, 23, 22, 21};

/// Both matrices of the pair that a busy picture is switched to.
constexpr IntraMatrix BuiltInMatrixPair =
    MakeBandedMatrix({44, 52, 60, 69, 83, 98, 119, 142, 165, 196});

// Formats other than 1920 by 1080 keep their differences at full resolution. Complexity gives the
// shifted bits back by taking the same amount off its final shift.
uint32_t DifferenceShift(const FormatRecord& format) {
  if (format.pixelsPerLine != 1920 || format.pictureLines != 1080) return 0;
  if (format.isRGB) return format.is60P ? 2 : 1;
  return format.is60P && !IsLowBitRate(format) ? 1 : 0;
}

/// Block sums that were quantised before are multiples of that DC step. Test k asks whether the
/// sums with more than 5 - k zero bits outnumber those with exactly that many by the format's
/// ratio.
uint8_t DetectClass(const FormatRecord& format, const BlockSumCounts& counts) {
  const uint32_t firstTest = format.intraDcPrecision;
  if (firstTest > 3) return 0;
  double rounder = 0;
  for (uint32_t test = 0; test < 4; ++test) {
    rounder += counts[test];
    // The class depends on how far the test lies past the format's own precision: with firstTest
    // 1, tests 1, 2 and 3 give classes 3, 2 and 1. Counts below firstTest still enter the running
    // sum, though their tests are skipped. The comparison is strict, so a component without any
    // counts stays undecided.
    if (test >= firstTest && rounder > format.blockSumRatio[test] * counts[test + 1]) {
      return static_cast<uint8_t>(firstTest == 3 ? 1 : 3 - (test - firstTest));
    }
  }
  return CEstimateQ::kUndecided;
}

// Each sum scores a point for every limit it passes, 3 at most, so it takes at least two large
// sums to reach the 5 points needed. With two fields the limits are 1500, 3000 and 4500.
bool CallsForCoarserMatrices(const DifferenceSums& sums, uint32_t fieldCount) {
  uint32_t score = 0;
  for (uint32_t c = 0; c < kComponentCount; ++c) {
    for (const uint32_t limit : {3000, 6000, 9000}) {
      score += (sums.horizontal[c] > limit / fieldCount) + (sums.vertical[c] > limit / fieldCount);
    }
  }
  return score > 4;
}

uint8_t EstimatedCode(const FormatRecord& format, const CEstimateQ::Decision& decision) {
  if (format.useFixedQuantiserCode) return format.fixedQuantiserCode;
  const bool nonLinear = decision.qScaleType != 0;
  const int code = static_cast<int>(SmallestCodeReaching(decision.TargetScale(), nonLinear));
  // Class 3 with the non-linear scale has an adjustment of its own, at index 4; otherwise the
  // class is the index. A fixed code has already returned above, without adjustment or clamping.
  const uint32_t adjustment = decision.precisionClass + (decision.precisionClass == 3 && nonLinear);
  return static_cast<uint8_t>(std::clamp<int>(code + format.quantiserCodeAdjust[adjustment],
                                              kMinQuantiserCode, kMaxQuantiserCode));
}

uint8_t ActivityLevel(const FormatRecord& format, uint32_t complexity) {
  const auto exceeds = [=](uint8_t code, uint32_t nonLinear, uint8_t shift) {
    return complexity > QuantiserScale(code, nonLinear != 0) << shift;
  };
  if (exceeds(format.activityCode3, format.activityNonLinear3, format.activityShift3)) return 3;
  if (exceeds(format.activityCode2, format.activityNonLinear2, format.activityShift2)) return 2;
  return exceeds(format.activityCode1, format.activityNonLinear1, format.activityShift1) ? 1 : 0;
}

}  // namespace

// format_ is bound through the parameter, since context_ is declared after it and is not
// initialised yet; differenceShift_ in turn relies on format_ coming first.
CEstimateQ::CEstimateQ(const AnalysisContext& context, TablesInForce& tables)
    : format_(context.coding.format),
      differenceShift_(DifferenceShift(format_)),
      context_(context),
      tables_(tables) {}

void CEstimateQ::EstimatePicture() {
  PerGroupAndField<Decision> decisions{};
  for (uint32_t g = 0; g < context_.GroupCount(); ++g) decisions[g] = EstimateGroup(g);

  // A field takes the largest class of its groups, and their codes are rescaled to it.
  FieldQuantiserState& state = context_.state;
  for (uint32_t f = 0; f < context_.coding.grid.fieldCount; ++f) {
    Decision largest{};
    for (const PerField<Decision>& group : decisions) {
      // The strict comparison keeps the first group at a tie, and that group's scale type then
      // serves the whole field.
      if (group[f].precisionClass > largest.precisionClass) largest = group[f];
    }
    state.precisionClass[f] = largest.precisionClass;
    state.qScaleType[f] = largest.qScaleType;
    for (uint32_t g = 0; g < context_.GroupCount(); ++g) {
      // Each class up halves the target scale, so a group's code is halved for each class it is
      // raised, rounding up: code 9 from class 1 becomes (9 + 3) / 4 = 3 in class 3. The largest
      // class is never below a group's own, so the shift cannot be negative.
      const uint32_t factor = 1u << (largest.precisionClass - decisions[g][f].precisionClass);
      state.estimatedCode[g][f] =
          static_cast<uint8_t>((state.estimatedCode[g][f] + factor - 1) / factor);
    }
  }
}

PerField<CEstimateQ::Decision> CEstimateQ::EstimateGroup(uint32_t group) {
  FieldQuantiserState& state = context_.state;
  const uint32_t fieldCount = context_.coding.grid.fieldCount;

  // The votes of all fields come first, because one undecided field changes the weights used for
  // both.
  PerField<uint8_t> votes{};
  for (uint32_t f = 0; f < fieldCount; ++f) {
    votes[f] = Vote(group, f);
    // Noted before the overrides below, so the state shows what was detected. forceUndecided is
    // applied last and wins over a forced class.
    state.voteUndecided[group][f] = votes[f] == kUndecided;
    if (format_.forcePrecisionClass) votes[f] = static_cast<uint8_t>(format_.forcedPrecisionClass);
    if (format_.forceUndecided) votes[f] = kUndecided;
  }
  // With a single field votes[1] is still 0, which counts as decided.
  const bool undecided = votes[0] == kUndecided || votes[1] == kUndecided;

  PerField<Decision> decisions{};
  for (uint32_t f = 0; f < fieldCount; ++f) {
    const DifferenceSums sums = MergeDifferences(group, f);
    if (IsRgb1080TenBitQualityMode1Format(format_) && CallsForCoarserMatrices(sums, fieldCount)) {
      tables_.SwitchMatrices(BuiltInMatrixPair);
    }
    decisions[f] = SelectPrecisionClass(votes[f], Complexity(sums, undecided));
    // SelectPrecisionClass may have moved the complexity to the edge of a band; the code and the
    // activity level follow the moved value.
    state.estimatedCode[group][f] = EstimatedCode(format_, decisions[f]);
    state.activityLevel[group][f] = ActivityLevel(format_, decisions[f].complexity);
  }
  NoteComplexityChange(group, decisions);
  return decisions;
}

uint8_t CEstimateQ::Vote(uint32_t group, uint32_t field) const {
  std::array<uint8_t, kComponentCount> detected{};
  for (uint32_t c = 0; c < kComponentCount; ++c) {
    BlockSumCounts merged{};
    for (const auto& worker : context_.buffers.ThreadBlockSumCounts) {
      for (size_t k = 0; k < merged.size(); ++k) merged[k] += worker[group][field][c][k];
    }
    detected[c] = DetectClass(format_, merged);
  }
  return VoteComponents(detected[0], detected[1], detected[2]);
}

// The sums are held in 26 bits, and rounded to units of 1024.
DifferenceSums CEstimateQ::MergeDifferences(uint32_t group, uint32_t field) const {
  // Wrapping at 32 bits while the workers are added does no harm, since 2^26 divides 2^32.
  // Rounding is to nearest: 1535 gives 1 and 1536 gives 2.
  const auto round = [](uint32_t sum) { return (sum % (1u << 26) + 512) / 1024; };
  DifferenceSums merged{};
  for (uint32_t c = 0; c < kComponentCount; ++c) {
    for (const auto& worker : context_.buffers.ThreadDifferenceSums) {
      merged.horizontal[c] += worker[group][field].horizontal[c];
      merged.vertical[c] += worker[group][field].vertical[c];
    }
    merged.horizontal[c] = round(merged.horizontal[c]);
    merged.vertical[c] = round(merged.vertical[c]);
  }
  return merged;
}

// A weighted sum of the differences, each direction's part in 30 bits, scaled to 1..1023.
uint32_t CEstimateQ::Complexity(const DifferenceSums& sums, bool undecided) const {
  const uint32_t set = undecided || format_.useSecondStatisticLimits;
  const auto weigh = [&](const std::array<uint32_t, kComponentCount>& differences,
                         uint32_t firstWeight) {
    uint32_t sum = 0;
    for (uint32_t c = 0; c < kComponentCount; ++c) {
      if (!format_.statisticLimitEnable[firstWeight + c]) continue;
      // Adding the shift rounds to nearest only because 1 and 2 are half of their divisors 2 and
      // 4: with a shift of 2, a difference of 7 gives 9 >> 2 = 2.
      sum += ((differences[c] + differenceShift_) >> differenceShift_) *
             format_.statisticLimits[set][firstWeight + c];
    }
    return sum % (1u << 30);
  };
  const uint64_t total = weigh(sums.horizontal, 0) + weigh(sums.vertical, kComponentCount);
  const uint32_t shift = ComplexityShiftTable[format_.pairTableIndex] - differenceShift_;
  // With a statistic scale of 0 and a shift of 18, a total of 102400 gives 102400 * 256 >> 18 =
  // 100, hence 101. The added 1 keeps a flat picture from a complexity of 0.
  return static_cast<uint32_t>(
      std::min<uint64_t>((total * (256 + format_.statisticScale[set]) >> shift) + 1, 1023));
}

// Each field is compared with the one before it in time.
void CEstimateQ::NoteComplexityChange(uint32_t group, const PerField<Decision>& decisions) {
  FieldQuantiserState& state = context_.state;
  const uint32_t fieldCount = context_.coding.grid.fieldCount;
  // Slot 1 takes the first field just decided, while slot 0 still holds the last field noted by
  // the call before, so slot 0 may be replaced only after the loop has used it.
  state.previousLevelValue[1] = decisions[0].complexity;
  for (uint32_t f = 0; f < fieldCount; ++f) {
    const auto change = static_cast<int32_t>(decisions[f].complexity - state.previousLevelValue[f]);
    state.levelChanged[group][f] = std::abs(change) > format_.activityChangeThreshold;
  }
  state.previousLevelValue[0] = decisions[fieldCount - 1].complexity;
}

}  // namespace quarn_ostel_zi4dov_encoder
