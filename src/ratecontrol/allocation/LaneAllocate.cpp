#include "ratecontrol/allocation/LaneAllocate.h"

#include <algorithm>
#include <numeric>
#include <span>

#include "records/IntraMatrix.h"
#include "records/QuantiserScale.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

constexpr IntraMatrix kCoarsestMatrix =
    MakeBandedMatrix({255, 255, 255, 255, 255, 255, 255, 255, 255, 255});

uint32_t Sum(std::span<const uint32_t> lanes) { return std::reduce(lanes.begin(), lanes.end()); }

/// One of the two sets of a buffer: the `exchange`-th takes them in turn.
template <class T>
std::span<T> SetOf(std::vector<T>& buffer, uint32_t exchange) {
  const size_t size = buffer.size() / 2;
  return {buffer.data() + exchange % 2 * size, size};
}

}  // namespace

CBitAllocateEx::CBitAllocateEx(const AllocationContext& context)
    : CBitAllocate(context, GridShare::ByLanes(context.fields.coding.worker), EstimatorForm::kEx,
                   13),
      lane_(coding_.worker.index) {}

void CBitAllocateEx::SetSharedBuffers(std::shared_ptr<LaneBuffers> buffers) {
  buffers_ = std::move(buffers);
  unitLengths_ = {&buffers_->RowUnitLadderLengths, buffers_->RowUnitDpcmLengths};
}

void CBitAllocateEx::AllocateRow(uint32_t index) {
  // After the last row's final wait, every set is free.
  passExchanges_ = 0;
  sweeps_ = 0;
  CBitAllocate::AllocateRow(index);
  coding_.barrier.Wait("lane modes");  // The row's modes; and the lane buffers are free again.
}

void CBitAllocateEx::MakeDct(MacroblockData& unit, uint32_t budget, uint8_t code) const {
  CBitAllocate::MakeDct(unit, budget, code);
  unit.bitLimit = format_.macroblockBitLimit;
}

uint32_t CBitAllocateEx::RowDpcmLength(uint32_t own) {
  buffers_->ThreadRowDpcmLengths[lane_] = own;
  coding_.barrier.Wait("lane DPCM lengths");
  return Sum(buffers_->ThreadRowDpcmLengths);
}

uint32_t CBitAllocateEx::RowLadderLength(uint32_t index, uint32_t own) {
  buffers_->ThreadLadderRowLengths[lane_][index] = own;
  coding_.barrier.Wait("lane ladder lengths");
  uint32_t sum = 0;
  for (uint32_t lane = 0; lane < coding_.worker.count; ++lane) {
    sum += buffers_->ThreadLadderRowLengths[lane][index];
  }
  return sum;
}

CBitAllocate::PassTotals CBitAllocateEx::RowTotals(const PassTotals& own) {
  static constexpr std::pair<uint32_t PassTotals::*, std::vector<uint32_t> LaneBuffers::*>
      kExchanged[] = {
          {&PassTotals::dctBudgets, &LaneBuffers::ThreadDctBudgetSums},
          {&PassTotals::dctUnits, &LaneBuffers::ThreadDctUnitCounts},
          {&PassTotals::switchedUnits, &LaneBuffers::ThreadDpcmSwitchCounts},
          {&PassTotals::switchedDpcmLengths, &LaneBuffers::ThreadDpcmSwitchLengths},
          {&PassTotals::switchedLowerLengths, &LaneBuffers::ThreadDpcmSwitchLowLengths},
          {&PassTotals::switchedUpperLengths, &LaneBuffers::ThreadDpcmSwitchHighLengths},
      };
  LaneBuffers& buffers = *buffers_;
  const uint32_t exchange = passExchanges_++;
  PassTotals totals{};
  for (const auto& [total, buffer] : kExchanged)
    SetOf(buffers.*buffer, exchange)[lane_] = own.*total;
  coding_.barrier.Wait("lane pass sums");  // Every lane's sums.
  for (const auto& [total, buffer] : kExchanged)
    totals.*total = Sum(SetOf(buffers.*buffer, exchange));
  return totals;
}

// The leftover goes to the DCT units in column order, as in the extended tape class: first the
// quotient and one more bit while the remainder lasts, then the quotient alone. A lane cannot know
// how many DCT units the others have passed, so the lanes advance in sweeps and compare notes.
CBitAllocate::Leftover CBitAllocateEx::Distribute(Row& row) {
  const Leftover leftover = CBitAllocate::Distribute(row);
  if (leftover.dctUnits == 0) return leftover;

  const uint32_t remainder = leftover.bits % leftover.dctUnits;
  Spread spread{.row = row.index,
                .quotient = leftover.bits / leftover.dctUnits,
                .remainder = remainder,
                .column = lane_,
                .limit = remainder};
  SetOf(buffers_->ThreadBitRedistributionInfo, sweeps_)[lane_] = {};
  for (Sweep sweep = remainder > 0 ? Sweep::kRemainder : Sweep::kQuotient; sweep != Sweep::kNone;) {
    sweep = sweep == Sweep::kRemainder ? SweepRemainder(spread) : SweepQuotient(spread);
  }
  return {};
}

TessikBitRedistributionInfo_t& CBitAllocateEx::BeginSweepRecord() {
  const TessikBitRedistributionInfo_t last =
      SetOf(buffers_->ThreadBitRedistributionInfo, sweeps_)[lane_];
  ++sweeps_;
  return SetOf(buffers_->ThreadBitRedistributionInfo, sweeps_)[lane_] = last;
}

std::span<const TessikBitRedistributionInfo_t> CBitAllocateEx::SweepRecords() const {
  return SetOf(buffers_->ThreadBitRedistributionInfo, sweeps_);
}

TessikBitRedistributionInfo_t CBitAllocateEx::ExchangeSweep() {
  TessikBitRedistributionInfo_t all{0, 0, 0, coding_.grid.unitsPerRow};
  coding_.barrier.Wait("lane sweep records");  // Every lane's record.
  for (const TessikBitRedistributionInfo_t& lane : SweepRecords()) {
    all.extraBitsGiven += lane.extraBitsGiven;
    all.cutBits += lane.cutBits;
    all.laneDone += lane.laneDone;
    if (lane.cutBits > 0) all.stopColumn = std::min(all.stopColumn, lane.stopColumn);
  }
  return all;
}

CBitAllocateEx::Sweep CBitAllocateEx::SweepRemainder(Spread& spread) {
  TessikBitRedistributionInfo_t& own = BeginSweepRecord();
  const uint32_t columns = coding_.grid.unitsPerRow;
  own.cutBits = 0;
  for (; spread.column < std::min(spread.limit, columns); spread.column += coding_.worker.count) {
    MacroblockData& unit = coding_.Unit(spread.row, spread.column);
    if (!unit.dctCoded) continue;
    unit.budgetBits += spread.quotient + 1;
    ++own.extraBitsGiven;
    own.cutBits += CapBudget(unit);
    TryDpcm(unit, spread.column, unit.budgetBits);
  }
  own.laneDone = spread.column >= columns;

  const TessikBitRedistributionInfo_t all = ExchangeSweep();
  if (all.laneDone == coding_.worker.count) return Sweep::kNone;
  spread.remainder += all.cutBits;
  spread.limit += spread.remainder - all.extraBitsGiven;
  return spread.remainder > all.extraBitsGiven ? Sweep::kRemainder : Sweep::kQuotient;
}

// The quotient alone goes to every unit up to the row's first that the cap cuts, whose cut bits
// become a new remainder for the units after it. Which unit that is, a lane learns only from the
// others, so each first looks for its own without raising any, and raises only once all have told.
CBitAllocateEx::Sweep CBitAllocateEx::SweepQuotient(Spread& spread) {
  TessikBitRedistributionInfo_t& own = BeginSweepRecord();
  const uint32_t columns = coding_.grid.unitsPerRow;
  own.cutBits = 0;
  own.stopColumn = columns;
  for (uint32_t column = spread.column; column < columns; column += coding_.worker.count) {
    const MacroblockData& unit = coding_.Unit(spread.row, column);
    if (unit.dctCoded && unit.budgetBits + spread.quotient > kUnitBitCap) {
      own.cutBits = unit.budgetBits + spread.quotient - kUnitBitCap;
      own.stopColumn = column;
      break;
    }
  }
  own.laneDone = own.cutBits == 0;

  const TessikBitRedistributionInfo_t all = ExchangeSweep();
  const uint32_t firstCut = all.stopColumn;  // The row's end if the cap cuts none.
  for (; spread.column < columns && spread.column <= firstCut;
       spread.column += coding_.worker.count) {
    MacroblockData& unit = coding_.Unit(spread.row, spread.column);
    if (!unit.dctCoded) continue;
    unit.budgetBits += spread.quotient;
    CapBudget(unit);  // Only at the first cut, whose bits the records tell.
    TryDpcm(unit, spread.column, unit.budgetBits);
  }
  for (const TessikBitRedistributionInfo_t& lane : SweepRecords()) {
    if (lane.cutBits > 0 && lane.stopColumn == firstCut) spread.remainder += lane.cutBits;
  }
  coding_.barrier.Wait("lane hand-over");  // All have read the records; units may change hands.
  if (all.laneDone == coding_.worker.count) return Sweep::kNone;
  spread.column = firstCut + 1 + lane_;
  spread.limit = firstCut + 1 + spread.remainder - all.extraBitsGiven;
  return Sweep::kRemainder;
}

void CBitAllocate_444_12bit_Velm::AssignRow(Row& row) {
  if (IsLossless(row) || !row.bracket.tooLongAtLast) {
    CBitAllocateEx::AssignRow(row);
    return;
  }
  constexpr uint32_t kLimitAboveShare = 30;
  const uint32_t share = AssignEvenShare(row);
  for (const uint32_t column : Columns()) {
    MacroblockData& unit = coding_.Unit(row.index, column);
    unit.bitLimit = share + kLimitAboveShare;
    unit.cachedLength = {};  // Estimated with the matrices that are now replaced.
  }
  tables_.SwitchMatrices(kCoarsestMatrix);
}

// What the units below the share don't need raises it for the others, a few times over.
uint32_t CBitAllocate_444_12bit_Velm::AssignEvenShare(const Row& row) {
  constexpr int kSweeps = 4;
  uint32_t share = row.target / coding_.grid.unitsPerRow;
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    uint32_t ownCapped = 0;
    uint32_t ownBudgets = 0;
    for (const uint32_t column : Columns()) {
      const uint32_t length = LadderLengths(column)[row.bracket.upperIndex];
      MakeDct(coding_.Unit(row.index, column), std::min(length, share),
              patternMode_ ? kMaxQuantiserCode : kUnsearchedCode);
      ownCapped += length > share;
      ownBudgets += std::min(length, share);
    }
    coding_.barrier.Wait("lane capped sums read");  // All have read the sums of the sweep before.
    buffers_->ThreadCappedUnitCounts[lane_] = ownCapped;
    buffers_->ThreadCappedBudgetSums[lane_] = ownBudgets;
    coding_.barrier.Wait("lane capped sums");  // Every lane's sums.
    const uint32_t capped = Sum(buffers_->ThreadCappedUnitCounts);
    const uint32_t budgets = Sum(buffers_->ThreadCappedBudgetSums);
    if (capped == 0 || budgets >= row.target) break;
    share += (row.target - budgets) / capped;
  }
  return share;
}

}  // namespace quarn_ostel_zi4dov_encoder
