// From a row's bracket to the modes and budgets of its units.
#include <algorithm>

#include "ratecontrol/allocation/BitAllocate.h"

namespace quarn_ostel_zi4dov_encoder {

// Lossless comes first: if the whole row fits as DPCM, neither the bracket nor a budget matters.
void CBitAllocate::AssignRow(Row& row) {
  if (IsLossless(row)) {
    for (const uint32_t column : Columns()) MakeDpcm(coding_.Unit(row.index, column), column);
  } else if (patternMode_) {
    AssignPatternCode(row);
  } else {
    Distribute(row);
  }
}

// Needs no interpolation: a unit's budget is its own estimated length at the bracket's coarser
// code, which all DCT units of the row share.
void CBitAllocate::AssignPatternCode(const Row& row) {
  for (const uint32_t column : Columns()) {
    MacroblockData& unit = coding_.Unit(row.index, column);
    const uint32_t length = LadderLengths(column)[row.bracket.upperIndex];
    if (!TryDpcm(unit, column, length)) MakeDct(unit, length, ladder_[row.bracket.upperIndex]);
  }
}

CBitAllocate::Leftover CBitAllocate::Distribute(Row& row) {
  PassTotals totals = DistributeOnce(row, nullptr);
  // The test for switched units follows a repeat, so the first repeat runs even if the first pass
  // switched none; it can still nudge budgets towards the target.
  for (uint32_t pass = 1;
       pass <= format_.distributionRepeats && format_.isDpcmAllowed && totals.dctUnits > 0;
       ++pass) {
    // The units that went over to DPCM leave the row, and take their lengths with them.
    row.target -= totals.switchedDpcmLengths;
    row.lengths[row.bracket.lowerIndex] -= totals.switchedLowerLengths;
    uint32_t& upperLength = row.lengths[row.bracket.upperIndex];
    // Skipped where the unsigned subtraction would wrap.
    if (upperLength >= totals.switchedUpperLengths) upperLength -= totals.switchedUpperLengths;

    totals = DistributeOnce(row, &totals);
    if (totals.switchedUnits == 0) break;
  }
  return {row.target - std::min(row.target, totals.dctBudgets), totals.dctUnits};
}

CBitAllocate::PassTotals CBitAllocate::DistributeOnce(const Row& row, const PassTotals* previous) {
  const RowBracket& bracket = row.bracket;
  const BudgetInterpolation interpolation(bracket, row.target, row.lengths[bracket.lowerIndex],
                                          row.lengths[bracket.upperIndex]);
  // A local copy that StepTowards counts up or down. With target 700 and a previous sum of 697,
  // this worker's first three DCT units get one bit more each.
  uint32_t previousBudgets = previous ? previous->dctBudgets : 0;

  PassTotals own{};
  for (const uint32_t column : Columns()) {
    MacroblockData& unit = coding_.Unit(row.index, column);
    // Units already switched are no longer in the row's target and lengths. The first pass visits
    // every unit and does not read the flag.
    if (previous && !unit.dctCoded) continue;
    const std::span<const uint32_t> lengths = LadderLengths(column);
    uint32_t budget = interpolation.InterpolateBudget(lengths);
    // Comes before TryDpcm, so the one bit can decide whether DPCM fits.
    if (previous) StepTowards(row.target, previousBudgets, budget);

    if (TryDpcm(unit, column, budget)) {
      ++own.switchedUnits;
      own.switchedDpcmLengths += unitLengths_.dpcm[column];
      own.switchedLowerLengths += lengths[bracket.lowerIndex];
      own.switchedUpperLengths += lengths[bracket.upperIndex];
    } else {
      MakeDct(unit, budget, kUnsearchedCode);
      ++own.dctUnits;
      own.dctBudgets += budget;
    }
  }
  return RowTotals(own);
}

void CBitAllocate::StepTowards(uint32_t target, uint32_t& sum, uint32_t& budget) const {
  const int step = (target > sum) - (target < sum);
  sum += step;
  budget += step;
}

void CBitAllocate::MakeDct(MacroblockData& unit, uint32_t budget, uint8_t code) const {
  unit.dctCoded = true;
  unit.quantiserCode = code;
  unit.budgetBits = budget;
}

// An exact fit counts as DPCM. On false the unit is left untouched, and the caller must set its
// DCT fields.
bool CBitAllocate::TryDpcm(MacroblockData& unit, uint32_t column, uint32_t budget) const {
  if (!format_.isDpcmAllowed || budget < unitLengths_.dpcm[column]) return false;
  MakeDpcm(unit, column);
  return true;
}

// A budget of 16400 becomes 16382 and returns 18; one within the cap returns 0.
uint32_t CBitAllocate::CapBudget(MacroblockData& unit) {
  const uint32_t cut = unit.budgetBits - std::min(unit.budgetBits, kUnitBitCap);
  unit.budgetBits -= cut;
  return cut;
}

CBitAllocate::Leftover CBitAllocateExtendedTARVEX::Distribute(Row& row) {
  const Leftover leftover = CBitAllocate::Distribute(row);
  // Also keeps the divisions below from dividing by zero.
  if (leftover.dctUnits == 0) return leftover;

  // Ten bits among four units make quotient 2 and remainder 2, so the units get 3, 3, 2 and 2.
  const uint32_t quotient = leftover.bits / leftover.dctUnits;
  uint32_t remainder = leftover.bits % leftover.dctUnits;
  for (const uint32_t column : Columns()) {
    MacroblockData& unit = coding_.Unit(row.index, column);
    if (!unit.dctCoded) continue;
    const uint32_t extraBit = remainder > 0;
    unit.budgetBits += quotient + extraBit;
    // Bits cut by the cap go to later units, one each. If the first of those four stood at 16381,
    // it keeps one bit, the remainder becomes 2 + 2 - 1 = 3, and the other three get 3 each. With
    // no cut, the unsigned sum wraps round to remainder - 1.
    remainder += CapBudget(unit) - extraBit;
    // The raised budget may now cover a DPCM length that the passes found too long.
    TryDpcm(unit, column, unit.budgetBits);
  }
  return {};
}

}  // namespace quarn_ostel_zi4dov_encoder
