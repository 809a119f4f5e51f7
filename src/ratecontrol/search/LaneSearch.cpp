#include "ratecontrol/search/LaneSearch.h"

#include <algorithm>

namespace quarn_ostel_zi4dov_encoder {
namespace {

uint32_t LaneCount(const CodingContext& coding, uint32_t carryDistance) {
  uint32_t lanes = coding.worker.count;
  while (coding.format.carryToUnitPlus6 && carryDistance % lanes != 0) --lanes;
  return lanes;
}

}  // namespace

CBinarySearchEx::CBinarySearchEx(const FieldContext& context)
    : CBinarySearch(context, kWholeShare, EstimatorForm::kEx),
      laneCount_(LaneCount(context.coding, kCarryDistance)) {}

void CBinarySearchEx::SearchIndependentUnits() {
  // The walk's rows are the lanes. A lane holds a run of stretches for each row of the picture,
  // which counts the lane's units of that row.
  constexpr uint32_t kStretchUnits = 8;
  const uint32_t lanes = coding_.worker.count;
  const uint32_t unitsPerRow = coding_.grid.unitsPerRow;
  const uint32_t laneUnits = (unitsPerRow + lanes - 1) / lanes;
  const uint32_t rowRun = (laneUnits + kStretchUnits - 1) / kStretchUnits * kStretchUnits;
  const uint32_t lane = coding_.worker.index;
  Walker walker = coding_.BeginWalk(
      Walk::kSearch, {{lane, lane + 1}, coding_.grid.unitRows * rowRun, kStretchUnits});
  while (const auto stretch = walker.Next()) {
    const uint32_t row = stretch->columns.first / rowRun;
    const uint32_t first = stretch->columns.first % rowRun;
    const uint32_t limit = first + stretch->columns.size();
    SetUpFieldOf(row);
    SearchLane(row, {stretch->row + lanes * first,
                     std::min(stretch->row + lanes * limit, unitsPerRow), lanes});
  }
}

void CBinarySearchEx::SearchRow(uint32_t row) {
  if (coding_.format.carryToUnitPlus6 && laneCount_ == kCarryDistance) {
    SearchAllPhases(row);
  } else {
    SearchPhase3Only(row);
  }
}

void CBinarySearchEx::SearchAllPhases(uint32_t row) {
  SearchPhase1(row);
  SearchPhase2(row);
  SearchPhase3(row);
}

void CBinarySearchEx::SearchPhase1(uint32_t row) {
  for (const uint32_t column : coding_.worker.RoundRobin(coding_.grid.unitsPerRow)) {
    MacroblockData& unit = coding_.Unit(row, column);
    if (unit.dctCoded) {
      unit.quantiserCode = static_cast<uint8_t>(SearchQuantiser(unit, unit.budgetBits));
    }
  }
}

void CBinarySearchEx::SearchPhase2(uint32_t row) {
  for (const uint32_t column : coding_.worker.RoundRobin(coding_.grid.unitsPerRow)) {
    MacroblockData& unit = coding_.Unit(row, column);
    if (!unit.dctCoded) continue;
    const uint32_t lowest = std::max<uint32_t>(unit.quantiserCode, minimumCode_ + 2) - 2;
    for (uint32_t code = lowest; code <= unit.quantiserCode; ++code) CacheLengthsFor(unit, code);
  }
  barrier_->Wait("lane length caches");  // The length caches.
}

void CBinarySearchEx::CacheLengthsFor(MacroblockData& unit, uint32_t code) {
  uint32_t onPath = kFirstCode;
  for (uint32_t round = 0; round < 5; ++round) {
    estimator_->EstimateLengthFromCoefficients(unit, onPath);
    if (onPath == code) break;
    onPath = NextCode(onPath, round, code < onPath);
  }
}

void CBinarySearchEx::SearchPhase3(uint32_t row) {
  const WorkerShare lane{coding_.worker.index, laneCount_};
  if (lane.index < lane.count) SearchUnits(row, lane.RoundRobin(coding_.grid.unitsPerRow));
  barrier_->Wait("lane row codes");  // The row's codes.
}

CBinarySearchFastEx::CBinarySearchFastEx(const FieldContext& context,
                                         const RowQuantiserPairs& pairs)
    : CBinarySearch(context, kWholeShare, EstimatorForm::kEx),
      CBinarySearchFast(context, pairs),
      CBinarySearchEx(context) {}

void CBinarySearchFastEx::SearchRow(uint32_t row) {
  pair_ = GetRowQuantiserPair(row);
  CBinarySearchEx::SearchRow(row);
}

void CBinarySearchFastEx::SearchLane(uint32_t row, IndexRange columns) {
  pair_ = GetRowQuantiserPair(row);
  SearchUnits(row, columns);
}

void CBinarySearchFastEx::CacheLengthsFor(MacroblockData& unit, uint32_t code) {
  estimator_->EstimateLengthFromCoefficients(unit, code);
}

}  // namespace quarn_ostel_zi4dov_encoder
