/*
 * Searches for each DCT unit's quantiser code by estimating its length at a handful of codes and
 * comparing that with its budget. SearchRows either walks independent units in stretches or takes
 * rows in order, and both ways set up the field before any unit is touched. SearchUnits then
 * drives each unit through SearchQuantiser, the carry and the follow-up stages. The plain search
 * halves its step from a fixed code, while the seeded one starts from a row's pair of codes or
 * from lengths already cached.
 */
#include "ratecontrol/search/BinarySearch.h"

#include <algorithm>
#include <array>

#include "records/QuantiserScale.h"

namespace quarn_ostel_zi4dov_encoder {

CBinarySearch::CBinarySearch(const FieldContext& context, WorkerShare rows, EstimatorForm form)
    : coding_(context.coding),
      estimator_(CreateDctEstimator(coding_, form)),
      context_(context),
      rows_(rows) {}

void CBinarySearch::SearchRows() {
  BeginPicture();
  if (AreUnitsIndependent()) {
    SearchIndependentUnits();
    return;
  }
  for (const uint32_t row : rows_.RoundRobin(coding_.grid.unitRows)) {
    SetUpFieldOf(row);
    SearchRow(row);
  }
}

void CBinarySearch::SearchIndependentUnits() {
  Walker walker = coding_.BeginWalkOverUnits(Walk::kSearch, rows_);
  while (const auto stretch = walker.Next()) {
    SetUpFieldOf(stretch->row);
    SearchUnits(stretch->row, stretch->columns);
  }
}

void CBinarySearch::SetUpFieldOf(uint32_t row) {
  // BeginPicture empties field_, so a new picture is set up even if it starts with the same field
  // number as the last one ended on.
  if (field_ == coding_.grid.FieldOfUnitRow(row)) return;
  field_ = coding_.grid.FieldOfUnitRow(row);
  const FieldCoding field = context_.Field(*field_);
  estimator_->SetFieldParameters(field);
  minimumCode_ = SmallestCodeReaching(MinimumScale(field.parameters.dctPrecision),
                                      field.parameters.qScaleType);
  if (followUp_.backSearch) followUp_.backSearch->BeginField(*field_);
  if (followUp_.limiter) followUp_.limiter->BeginField(*field_);
}

void CBinarySearch::SearchUnits(uint32_t row, IndexRange columns) {
  std::array<int64_t, kCarryDistance> carries{};
  for (const uint32_t column : columns) {
    MacroblockData& unit = coding_.Unit(row, column);
    int64_t& carry = carries[column % kCarryDistance];
    if (!unit.dctCoded) {
      unit.quantiserCode = kMinQuantiserCode;
      // Bits carried to a unit that is not DCT coded are dropped, not passed further along the
      // chain.
      carry = 0;
      continue;
    }
    const auto budget = static_cast<uint32_t>(std::max<int64_t>(unit.budgetBits + carry, 0));
    unit.quantiserCode = static_cast<uint8_t>(SearchQuantiser(unit, budget));
    unit.budgetBits = unit.cachedLength[unit.quantiserCode];
    // With a budget of 500 and a length of 460, the unit six columns on gets 40 bits more. A unit
    // too long even at its final code carries a debt instead.
    if (coding_.format.carryToUnitPlus6) carry = int64_t{budget} - unit.budgetBits;
    // The carry is already settled, so a code raised here does not change the next budget. The
    // limiter comes last and sees the raised code.
    if (followUp_.backSearch) followUp_.backSearch->SearchUnit(unit);
    if (followUp_.limiter) followUp_.limiter->LimitUnit(unit);
  }
}

uint32_t CBinarySearch::NextCode(uint32_t code, uint32_t round, bool finer) const {
  // The steps are 8, 4, 2, 1 and 0. They add up to 15, so going down from 16 cannot wrap. In the
  // last round a fit keeps the code and a misfit moves one up.
  const uint32_t step = 8 >> round;
  return finer ? std::max(code - step, minimumCode_)
               : std::min(code + std::max(step, 1u), kMaxQuantiserCode);
}

uint32_t CBinarySearch::SearchQuantiser(MacroblockData& unit, uint32_t budget) {
  estimator_->LoadMagnitudes(unit);
  uint32_t code = kFirstCode;
  // If codes from 20 up fit, the path is 16, 24, 20, 18, 19 and back to 20, whose length is cached
  // by then.
  for (uint32_t round = 0; round < 5; ++round) {
    code = NextCode(code, round, estimator_->EstimateLength(unit, code) <= budget);
  }
  return code;
}

void CBinarySearchFast::SearchRow(uint32_t row) {
  pair_ = GetRowQuantiserPair(row);
  CBinarySearch::SearchRow(row);
}

uint32_t CBinarySearchFast::SearchQuantiser(MacroblockData& unit, uint32_t budget) {
  if (pair_) return SearchBracketed(unit, budget, pair_->low, pair_->high);

  // The finest code that is already known to fit.
  auto start = static_cast<int>(minimumCode_);
  // A cached length of 0 means not yet estimated. If nothing is known to fit, the seed is code 31.
  while (start < int{kMaxQuantiserCode} &&
         (unit.cachedLength[start] == 0 || unit.cachedLength[start] > budget)) {
    ++start;
  }
  return SearchBracketed(unit, budget, start, start);
}

uint32_t CBinarySearchFast::SearchBracketed(MacroblockData& unit, uint32_t budget, int low,
                                            int high) {
  const auto minimum = static_cast<int>(minimumCode_);
  const auto above = [](int code, int step) {
    return std::min<int>(code + step, kMaxQuantiserCode);
  };
  const auto below = [=](int code, int step) { return std::max(code - step, minimum); };
  const auto half = [](int width) { return std::max(width / 2, 1); };

  // Only the seeds and what this search estimates count as tried. An unknown seed passes as a fit.
  std::array<uint32_t, 32> tried{};
  tried[low] = unit.cachedLength[low];
  tried[high] = unit.cachedLength[high];

  int code = 0;
  // Seeds 10 and 12 that are both too long lead to 12 + 19 / 2 = 21.
  if (tried[high] > budget) {
    low = high;
    code = high = above(high, half(int{kMaxQuantiserCode} - high));
  } else if (tried[low] > budget) {
    code = low = std::max(above(low, half(high - low)), minimum);
  } else if (tried[low] == tried[high]) {
    // A single seed, or two of equal length, says nothing about finer codes, so the search
    // restarts from the minimum with the seed as upper end.
    high = low;
    code = low = minimum;
  } else {
    high = std::max(low, minimum);
    code = low = below(high, 1);
  }

  // The bracket keeps its width, and moves with the code until it meets a code already tried.
  for (;;) {
    if (tried[code] == 0) tried[code] = estimator_->EstimateLengthFromCoefficients(unit, code);
    const int step = half(high - low);
    const bool fits = tried[code] <= budget;
    const int candidate = fits ? below(code, step) : above(code, step);
    // Meeting a tried code ends the search, so no code is estimated twice. At either end of the
    // range the clamped candidate is the code itself, which ends it as well.
    if (tried[candidate] != 0) return tried[candidate] <= budget ? candidate : code;
    code = candidate;
    low = fits ? below(code, step) : code;
    high = fits ? code : above(code, step);
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
