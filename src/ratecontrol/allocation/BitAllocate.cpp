// The walk over the rows, and the search for each row's bracket.
#include "ratecontrol/allocation/BitAllocate.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <thread>

#include "records/QuantiserScale.h"
#include "support/platform/Processor.h"
#include "transform/TransformDct.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

constexpr uint32_t kDctOverhead = 12;

}  // namespace

CBitAllocate::CBitAllocate(const AllocationContext& context)
    : CBitAllocate(context, GridShare::ByRows(context.fields.coding.worker), EstimatorForm::kTape,
                   3) {
  unitLadderLengths_ =
      LengthTable(format_.unitsPerRow, GetQuantiserPatternLength(format_, coding_.control));
  unitDpcmLengths_.resize(format_.unitsPerRow);
  unitLengths_ = {&unitLadderLengths_, unitDpcmLengths_};
  chainsPictures_ = true;
  dctEstimator_->MeasureDcsFirst();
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

void CBitAllocate::SetSharedAllocationData(std::shared_ptr<TapeAllocationBuffers> buffers) {
  tapeBuffers_ = std::move(buffers);
  tapeBuffers_->ThreadUnitLengthTables[coding_.worker.index] = unitLengths_;
}

// A worker's rows form a chain: where a row's search ends, the next one's starts.
void CBitAllocate::AllocatePicture(const std::function<void(uint32_t row)>& eachRowDone) {
  // The fields' codes and matrices may have changed since the last picture.
  estimatorField_.reset();
  if (!IsHelped()) {
    AllocateRows(eachRowDone);
    return;
  }
  ChainHelp& help = tapeBuffers_->RowHelp;
  help.BeginChain();
  try {
    AllocateRows(eachRowDone);
  } catch (...) {
    help.EndChain();
    throw;
  }
  help.EndChain();
  HelpWithOtherRows();
}

void CBitAllocate::AllocateRows(const std::function<void(uint32_t row)>& eachRowDone) {
  // A row's bracket is where its lengths cross the target, and they fall as the codes grow: where
  // the search starts changes only the number of steps it takes. The tape classes' rows are about
  // equally hard, in a picture and as a rule from one picture to the next, so a worker's chain goes
  // on from where its last picture ended. The lanes' picture is a single row, and starts afresh.
  if (pattern_ || !chainsPictures_) {
    currentIndex_ = pattern_ ? pattern_->startIndex : kDefaultStartIndex;
  }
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
      if (eachRowDone) eachRowDone(row);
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

  fieldIndex_ = field;
  field_ = context_.fields.fieldParameters[field];
  ladder_ =
      pattern_ ? pattern_->codes : ChooseLadder(format_, field_, state.estimatedCode[group][field]);
  // The allocation goes by the linear scale's minimum on either scale.
  minimumCode_ = SmallestCodeReaching(MinimumScale(field_.dctPrecision), false);
  UseFieldForEstimates(field);
}

void CBitAllocate::UseFieldForEstimates(uint32_t field) {
  if (estimatorField_ == field) return;
  dctEstimator_->SetFieldParameters(context_.fields.Field(field));
  estimatorField_ = field;
}

uint32_t CBitAllocate::TargetAfterOverhead(uint32_t target, uint32_t overhead) const {
  return format_.subtractHeaderOverhead ? target - std::min(target, overhead) : target;
}

// Bisects for the finest code of the pattern at which the field's first row fits.
uint32_t CBitAllocate::SearchFirstRow(uint32_t field) {
  const uint32_t row = coding_.grid.FirstUnitRow(field);
  SetupField(row, field);
  std::vector<uint32_t>& rowLengths = tapeBuffers_->ThreadRowLengths;
  const std::span<uint32_t> unitLengths = tapeBuffers_->ThreadUnitLengths[coding_.worker.index];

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
    ownDpcmLength = SumStep(Walk::kDpcmLengths, {.row = static_cast<uint16_t>(index),
                                                 .kind = UnitStep::kDpcm,
                                                 .dpcmDirection = dpcmDirection_});
  }
  row.dpcmTotal = RowDpcmLength(ownDpcmLength);
  row.bracket = FindRowBracket(row);
  AssignRow(row);
  if (coding_.control.variant.seededSearch) StoreRowQuantiserPair(row);
}

inline uint32_t CBitAllocate::EstimateAtCode(MacroblockData& unit, uint32_t code, uint32_t field,
                                             uint32_t minimumCode) {
  UseFieldForEstimates(field);
  if (IsAdaptiveQuantisation(format_)) {
    code = AdaptCode(code, unit.aqClass, context_.fields.fieldParameters[field].qScaleType);
  }
  return dctEstimator_->EstimateLengthFromCoefficients(unit, std::max(code, minimumCode));
}

inline uint32_t CBitAllocate::EstimateUnit(const UnitStep& step, uint32_t column,
                                           const UnitLengths& lengths) {
  MacroblockData& unit = coding_.Unit(step.row, column);
  if (step.kind == UnitStep::kDpcm) {
    // After this only the writer reads the unit's samples. Where they were streamed to memory, a
    // writer on another processor reads them from there sooner than from the cache of one that
    // had replaced them.
    const bool mayReplaceSamples = !CTransformDCT::StreamsPastCaches(coding_.worker.count);
    const uint32_t length = dpcmEstimator_->EstimateLength(
        unit, step.dpcmDirection == 0, step.dpcmDirection != 0, mayReplaceSamples);
    return lengths.dpcm[column] = length + dpcmOverhead_ - kDctOverhead;
  }
  return (*lengths.ladder)[column][step.ladderIndex] =
             EstimateAtCode(unit, step.code, step.field, step.minimumCode);
}

bool CBitAllocate::IsHelped() const {
  return share_.columns.count == 1 && coding_.worker.count > 1 && tapeBuffers_;
}

// Without helpers the step is a plain walk over the units. With them, the worker takes its units in
// stretches like any helper, and sums the lengths once all are in.
uint32_t CBitAllocate::SumStep(Walk walk, const UnitStep& step) {
  if (!IsHelped()) {
    return SumOverUnits(step.row, walk,
                        [&](uint32_t column) { return EstimateUnit(step, column, unitLengths_); });
  }
  ChainHelp& help = tapeBuffers_->RowHelp;
  const uint32_t owner = coding_.worker.index;
  help.Offer(owner, std::bit_cast<uint64_t>(step), coding_.grid.unitsPerRow);
  uint32_t ownUnits = 0;
  while (const auto stretch = help.Take(owner)) {
    for (const uint32_t column : stretch->units) EstimateUnit(step, column, unitLengths_);
    ownUnits += stretch->units.size();
  }
  while (!help.IsComplete(owner, ownUnits)) std::this_thread::yield();

  uint32_t sum = 0;
  for (const uint32_t column : Columns()) {
    sum += step.kind == UnitStep::kDpcm ? unitLengths_.dpcm[column]
                                        : LadderLengths(column)[step.ladderIndex];
  }
  return sum;
}

// Whoever has finished its own rows takes units of the others' steps, for as long as the barrier
// would poll: beside other busy work a helper could be put aside while it holds units.
void CBitAllocate::HelpWithOtherRows() {
  ChainHelp& help = tapeBuffers_->RowHelp;
  const WorkerShare me = coding_.worker;
  while (coding_.barrier.Polls()) {
    bool tookAny = false;
    for (uint32_t k = 1; k < me.count; ++k) {
      const uint32_t owner = (me.index + k) % me.count;
      while (const auto stretch = help.Take(owner)) {
        // Only a step taken shows that the owner has set up its tables.
        const UnitLengths& lengths = tapeBuffers_->ThreadUnitLengthTables[owner];
        const auto step = std::bit_cast<UnitStep>(stretch->step);
        for (const uint32_t column : stretch->units) EstimateUnit(step, column, lengths);
        help.Finish(owner, *stretch);
        tookAny = true;
      }
    }
    if (tookAny) continue;
    if (!help.AnyChainOpen()) return;
    if (!coding_.barrier.PollFor([&] { return help.AnyOffer() || !help.AnyChainOpen(); })) return;
  }
}

void CBitAllocate::MakeDpcm(MacroblockData& unit, uint32_t column) const {
  unit.dctCoded = false;
  unit.quantiserCode = kMinQuantiserCode;
  unit.budgetBits = unitLengths_.dpcm[column] - dpcmOverhead_ + kDctOverhead;
}

uint32_t CBitAllocate::EstimateAtIndex(MacroblockData& unit, uint32_t index) {
  return EstimateAtCode(unit, ladder_[index], fieldIndex_, minimumCode_);
}

void CBitAllocate::EstimateRow(Row& row, uint32_t index) {
  const uint32_t own =
      SumStep(Walk::kLadderLengths, {.row = static_cast<uint16_t>(row.index),
                                     .kind = UnitStep::kLadder,
                                     .field = static_cast<uint8_t>(fieldIndex_),
                                     .code = ladder_[index],
                                     .minimumCode = static_cast<uint8_t>(minimumCode_),
                                     .ladderIndex = static_cast<uint8_t>(index)});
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
