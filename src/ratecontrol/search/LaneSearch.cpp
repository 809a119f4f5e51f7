/*
 * Splits the search of each row among all workers. Without carried bits, the lanes are walked
 * independently. With them, a row ends in phase 3, where each lane runs its own carry chains, and
 * a barrier wait closes the row. When there are six lanes, two preparatory phases spread the
 * length estimates over all workers first, so every worker must go through the same rows and
 * waits.
 */
#include "ratecontrol/search/LaneSearch.h"

#include <algorithm>

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// The most lanes, up to one for each worker, into which the carried bits' chains divide evenly.
uint32_t LaneCount(const CodingContext& coding, uint32_t carryDistance) {
  // For a distance of 6, four or five workers give 3 lanes and eight give 6.
  uint32_t lanes = coding.worker.count;
  while (carryDistance % lanes != 0) --lanes;
  return lanes;
}

}  // namespace

CBinarySearchEx::CBinarySearchEx(const FieldContext& context)
    : CBinarySearch(context, kWholeShare, EstimatorForm::kEx),
      laneCount_(LaneCount(context.coding, kCarryDistance)) {}

void CBinarySearchEx::SearchIndependentUnits() {
  LaneWalker walker = coding_.BeginWalkOverLanes(Walk::kSearch, {0, coding_.grid.unitRows});
  while (const auto part = walker.Next()) {
    SetUpFieldOf(part->row);
    SearchLane(part->row, part->columns);
  }
}

// Only a format that carries searches row by row.
void CBinarySearchEx::SearchRow(uint32_t row) {
  if (laneCount_ == kCarryDistance) {
    SearchAllPhases(row);
  } else {
    SearchPhase3Only(row);
  }
}

// Phases 1 and 2 deal out the units identically, so each worker reads back its own codes and needs
// no wait between them. Phase 3 may deal them differently.
void CBinarySearchEx::SearchAllPhases(uint32_t row) {
  SearchPhase1(row);
  SearchPhase2(row);
  SearchPhase3(row);
}

void CBinarySearchEx::SearchPhase1(uint32_t row) {
  for (const uint32_t column : coding_.worker.RoundRobin(coding_.grid.unitsPerRow)) {
    MacroblockData& unit = coding_.Unit(row, column);
    if (unit.dctCoded) {
      // The budget is left untouched, since phase 3 still needs it.
      unit.quantiserCode = static_cast<uint8_t>(SearchQuantiser(unit, unit.budgetBits));
    }
  }
}

void CBinarySearchEx::SearchPhase2(uint32_t row) {
  for (const uint32_t column : coding_.worker.RoundRobin(coding_.grid.unitsPerRow)) {
    MacroblockData& unit = coding_.Unit(row, column);
    if (!unit.dctCoded) continue;
    // Code 10 gives 8 to 10. With a minimum of 1, code 2 gives 1 to 2, without wrapping below
    // zero.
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
    // This retraces the path of SearchQuantiser. A search ending on 20 also tries 18 and 19, which
    // the calls for the two lower codes cover.
    onPath = NextCode(onPath, round, code < onPath);
  }
}

void CBinarySearchEx::SearchPhase3(uint32_t row) {
  const WorkerShare lane{coding_.worker.index, laneCount_};
  // Workers beyond the last lane search nothing but still join the wait below.
  if (lane.index < lane.count) SearchUnits(row, lane.RoundRobin(coding_.grid.unitsPerRow));
  barrier_->Wait("lane row codes");  // The row's codes.
}

// CBinarySearch is a virtual base, so the arguments given here count and those of the two parents
// are ignored.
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
  // SearchRow is not called for independent units, so the pair is fetched here.
  pair_ = GetRowQuantiserPair(row);
  SearchUnits(row, columns);
}

void CBinarySearchFastEx::CacheLengthsFor(MacroblockData& unit, uint32_t code) {
  // The seeded search follows no fixed path, so only this code's length is cached.
  estimator_->EstimateLengthFromCoefficients(unit, code);
}

}  // namespace quarn_ostel_zi4dov_encoder
