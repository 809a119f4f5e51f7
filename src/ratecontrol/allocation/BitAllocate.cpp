// The walk over the rows, and the search for each row's bracket.
#include "ratecontrol/allocation/BitAllocate.h"

#include <algorithm>
#include <numeric>

#include "records/QuantiserScale.h"
#include "support/platform/Processor.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

constexpr uint32_t kDefaultStartIndex = 2;
constexpr uint32_t kDctOverhead = 12;

}  // namespace

CBitAllocate::CBitAllocate(const AllocationContext& context)
    : CBitAllocate(context, GridShare::ByRows(context.fields.coding.worker), EstimatorForm::kTape,
                   3) {
  unitLadderLengths_ =
      LengthTable(format_.unitsPerRow, GetQuantiserPatternLength(format_, coding_.control));
  unitDpcmLengths_.resize(format_.unitsPerRow);
  unitLengths_ = {&unitLadderLengths_, unitDpcmLengths_};
}

CBitAllocate::CBitAllocate(const AllocationContext& context, GridShare share, EstimatorForm form,
                           uint32_t dpcmOverhead)
    : coding_(context.fields.coding),
      format_(coding_.format),
      patternMode_(IsQuantiserPatternMode(coding_.control)),
      context_(context),
      share_(share),
      dpcmOverhead_(dpcmOverhead),
      pattern_(GetQuantiserPattern(format_, coding_.control)),
      dctEstimator_(CreateDctEstimator(coding_, form)),
      dpcmEstimator_(IsSSSE3Supported()
                         ? std::make_unique<CStudioBlockLengthEstimatorDPCM_SSE3>(coding_)
                         : std::make_unique<CStudioBlockLengthEstimatorDPCM>(coding_)) {}

void CBitAllocate::AllocatePicture() {
  currentIndex_ = pattern_ ? pattern_->startIndex : kDefaultStartIndex;
  PerField<uint32_t> firstRowIndex{currentIndex_, currentIndex_};
  if (IsFirstRowSearch(format_, coding_.control)) {
    for (uint32_t f = 0; f < coding_.grid.fieldCount; ++f) firstRowIndex[f] = SearchFirstRow(f);
  }

  for (uint32_t f = 0; f < coding_.grid.fieldCount; ++f) {
    const IndexRange rows = coding_.UnitRows(f, share_.rows);
    if (rows.size() == 0) continue;
    ChooseDpcmDirection(rows.first, f);
    SetupField(rows.first, f);
    for (const uint32_t row : rows) {
      if (patternMode_) currentIndex_ = firstRowIndex[f];
      AllocateRow(row);
    }
  }
}

void CBitAllocate::ChooseDpcmDirection(uint32_t row, uint32_t field) {
  if (format_.fixedDpcmDirection) {
    dpcmDirection_ = format_.dpcmDirection;
  } else if (format_.isInterlace) {
    dpcmDirection_ = static_cast<uint8_t>(field);
  } else if (row == 0) {
    dpcmDirection_ ^= 1;
  }
}

void CBitAllocate::SetupField(uint32_t row, uint32_t field) {
  const FieldQuantiserState& state = context_.state;
  const uint32_t group = context_.rowGroupTable[row];
  const uint32_t target = state.voteUndecided[group][field]
                              ? format_.undecidedRowTarget[state.activityLevel[group][field]]
                              : format_.rowTarget;
  rowBitTarget_ = patternMode_ ? format_.patternRowTarget
                               : TargetAfterOverhead(target, format_.headerOverhead[field]);

  field_ = context_.fields.fieldParameters[field];
  ladder_ =
      pattern_ ? pattern_->codes : ChooseLadder(format_, field_, state.estimatedCode[group][field]);
  // The allocation goes by the linear scale's minimum on either scale.
  minimumCode_ = SmallestCodeReaching(MinimumScale(field_.dctPrecision), false);
  dctEstimator_->SetFieldParameters(context_.fields.Field(field));
}

uint32_t CBitAllocate::TargetAfterOverhead(uint32_t target, uint32_t overhead) const {
  return format_.subtractHeaderOverhead ? target - std::min(target, overhead) : target;
}

// Bisects for the finest code of the pattern at which the field's first row fits.
uint32_t CBitAllocate::SearchFirstRow(uint32_t field) {
  const uint32_t row = coding_.grid.FirstUnitRow(field);
  SetupField(row, field);
  std::vector<uint32_t>& rowLengths = firstRowBuffers_->ThreadRowLengths;
  const std::span<uint32_t> unitLengths = firstRowBuffers_->ThreadUnitLengths[coding_.worker.index];

  uint32_t index = pattern_->startIndex;
  bool tooLong = false;
  for (const uint32_t step : pattern_->steps) {
    uint32_t own = 0;
    for (const uint32_t column : coding_.worker.RoundRobin(coding_.grid.unitsPerRow)) {
      own += unitLengths[column] = EstimateAtIndex(coding_.Unit(row, column), index);
    }
    rowLengths[coding_.worker.index] = own;
    coding_.barrier.Wait("first row parts");  // Every worker's part of the row.
    tooLong = std::reduce(rowLengths.begin(), rowLengths.end()) > rowBitTarget_;
    coding_.barrier.Wait("first row sum");  // All have read them.
    index = tooLong ? index + step : index - step;
  }
  return tooLong && index + 1 < ladder_.size() ? index + 1 : index;
}

void CBitAllocate::AllocateRow(uint32_t index) {
  Row row{.index = index, .target = rowBitTarget_};
  uint32_t ownDpcmLength = 0;
  if (format_.isDpcmAllowed) {
    ownDpcmLength = SumOverUnits(index, Walk::kDpcmLengths, [&](uint32_t column) {
      return EstimateDpcmLength(index, column);
    });
  }
  row.dpcmTotal = RowDpcmLength(ownDpcmLength);
  row.bracket = FindRowBracket(row);
  AssignRow(row);
  if (coding_.control.variant.seededSearch) StoreRowQuantiserPair(row);
}

uint32_t CBitAllocate::EstimateDpcmLength(uint32_t row, uint32_t column) {
  const uint32_t length = dpcmEstimator_->EstimateLength(coding_.Unit(row, column),
                                                         dpcmDirection_ == 0, dpcmDirection_ != 0);
  return unitLengths_.dpcm[column] = length + dpcmOverhead_ - kDctOverhead;
}

void CBitAllocate::MakeDpcm(MacroblockData& unit, uint32_t column) const {
  unit.dctCoded = false;
  unit.quantiserCode = kMinQuantiserCode;
  unit.budgetBits = unitLengths_.dpcm[column] - dpcmOverhead_ + kDctOverhead;
}

uint32_t CBitAllocate::EstimateAtIndex(MacroblockData& unit, uint32_t index) {
  uint32_t code = ladder_[index];
  if (IsAdaptiveQuantisation(format_)) code = AdaptCode(code, unit.aqClass, field_.qScaleType);
  return dctEstimator_->EstimateLengthFromCoefficients(unit, std::max(code, minimumCode_));
}

void CBitAllocate::EstimateRow(Row& row, uint32_t index) {
  const uint32_t own = SumOverUnits(row.index, Walk::kLadderLengths, [&](uint32_t column) {
    return LadderLengths(column)[index] = EstimateAtIndex(coding_.Unit(row.index, column), index);
  });
  row.lengths[index] = RowLadderLength(index, own);
}

RowBracket CBitAllocate::FindRowBracket(Row& row) {
  const auto fitsAt = [&](uint32_t index) {
    if (row.lengths[index] == 0) EstimateRow(row, index);
    return row.lengths[index] <= row.target;
  };
  const uint32_t last = static_cast<uint32_t>(ladder_.size()) - 1;
  uint32_t& k = currentIndex_;

  if (!fitsAt(k)) {
    while (k < last) {
      if (fitsAt(++k)) return {k - 1, k};
    }
    // The budgets are extrapolated from the last two lengths, so both must be this row's.
    if (!patternMode_) fitsAt(last - 1);
    return {.lowerIndex = last - 1, .upperIndex = last, .tooLongAtLast = true};
  }
  // With a pattern, rows only ever move to coarser codes than the first of their field.
  if (patternMode_) {
    return {.lowerIndex = std::max(k, 1u) - 1, .upperIndex = k, .fitsAtFirst = k == 0};
  }
  while (k > 0) {
    if (!fitsAt(--k)) return {k, k + 1};
  }
  return {.lowerIndex = 0, .upperIndex = 1, .fitsAtFirst = true};
}

// With adaptive quantisation the units of a row were estimated at different codes.
void CBitAllocate::StoreRowQuantiserPair(const Row& row) {
  if (IsAdaptiveQuantisation(format_)) return;
  context_.pairs[row.index] = {ladder_[row.bracket.lowerIndex], ladder_[row.bracket.upperIndex]};
}

}  // namespace quarn_ostel_zi4dov_encoder
