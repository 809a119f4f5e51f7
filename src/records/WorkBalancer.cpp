/*
 * Shares out the rows of a walk through one atomic offer per worker and walk. A Walker publishes
 * its plan as a run of cells, takes stretches from it by compare-and-exchange, and then turns to
 * the offers of the other workers. RangeRows and LaneWalker translate between such stretches and
 * the items or units that the caller wants.
 */
#include "records/WorkBalancer.h"

#include <algorithm>

namespace quarn_ostel_zi4dov_encoder {

RangeRows::RangeRows(std::span<const uint32_t> counts, uint32_t itemsPerRow)
    : itemsPerRow_(itemsPerRow) {
  for (const uint32_t count : counts) {
    // Throws std::out_of_range for a third range.
    counts_.at(rangeCount_) = count;
    firstRow_[rangeCount_ + 1] = firstRow_[rangeCount_] + (count + itemsPerRow - 1) / itemsPerRow;
    ++rangeCount_;
  }
}

RangeRows::Items RangeRows::ItemsOf(const Stretch& stretch) const {
  uint32_t range = 0;
  while (stretch.row >= firstRow_[range + 1]) ++range;
  const uint32_t first = (stretch.row - firstRow_[range]) * itemsPerRow_;
  // Counts of 10 and 5 at 4 per row give firstRow_ 0, 3, 5. Row 2 is then items 8 to 10 of range
  // 0, and row 4 is item 4 of range 1, limits excluded.
  return {range,
          {first + stretch.columns.first, std::min(first + stretch.columns.limit, counts_[range])}};
}

Walker::Walker(WorkBalancer& balancer, Walk walk, WorkerShare worker, const WalkPlan& plan)
    : balancer_(balancer), walk_(walk), worker_(worker), plan_(plan) {
  OfferOf(worker_) = Remainder{plan.rows.first * plan.rowWidth, plan.rows.limit * plan.rowWidth};
}

Walker::~Walker() { OfferOf(worker_) = Remainder{}; }

std::optional<Stretch> Walker::Next() {
  // Worker 1 of 4 visits the owners 1, 2, 3, 0. An owner found empty is not visited again, even if
  // it publishes its plan later; it then works through that plan itself.
  for (; exhaustedOwners_ < worker_.count; ++exhaustedOwners_) {
    const WorkerShare owner{(worker_.index + exhaustedOwners_) % worker_.count, worker_.count};
    if (const std::optional<Stretch> stretch = TakeFrom(owner)) return stretch;
  }
  return std::nullopt;
}

std::atomic<Walker::Remainder>& Walker::OfferOf(WorkerShare owner) const {
  return balancer_.workers_[owner.index].byWalk[static_cast<size_t>(walk_)];
}

std::optional<Stretch> Walker::TakeFrom(WorkerShare owner) const {
  std::atomic<Remainder>& offer = OfferOf(owner);
  for (Remainder rest = offer; rest.next < rest.limit;) {
    const uint32_t row = rest.next / plan_.rowWidth;
    const uint32_t first = rest.next % plan_.rowWidth;
    const uint32_t limit = std::min(first + plan_.stretchWidth, plan_.rowWidth);
    // A stretch ends with its row, and the next one starts `step` rows on: at width 10 and stretch
    // 4, a row is taken as 0 to 4, 4 to 8 and 8 to 10.
    const uint32_t next = limit < plan_.rowWidth ? rest.next + plan_.stretchWidth
                                                 : (row + plan_.rows.step) * plan_.rowWidth;
    // A failed exchange reloads `rest`, so the stretch is worked out afresh from what others have
    // left.
    if (offer.compare_exchange_weak(rest, {next, rest.limit})) {
      return Stretch{row, {first, limit}, owner};
    }
  }
  return std::nullopt;
}

// The walk's rows are the lanes; each holds a run of laneCells_ for every unit row.
LaneWalker::LaneWalker(WorkBalancer& balancer, Walk walk, WorkerShare worker, uint32_t rowWidth,
                       IndexRange rows)
    : firstRow_(rows.first),
      rowWidth_(rowWidth),
      lanes_(worker.count),
      laneCells_((rowWidth + worker.count * kStretchUnits - 1) / (worker.count * kStretchUnits) *
                 kStretchUnits),
      walker_(balancer, walk, worker,
              {{worker.index, worker.index + 1}, rows.size() * laneCells_, kStretchUnits}) {}

std::optional<LaneWalker::Part> LaneWalker::Next() {
  const std::optional<Stretch> stretch = walker_.Next();
  if (!stretch) return std::nullopt;
  // The lane is that of the stretch's owner, not of the worker that took it.
  const uint32_t lane = stretch->owner.index;
  const uint32_t first = stretch->columns.first % laneCells_;
  // Derived from the length, as limit % laneCells_ would be 0 at the end of a row. No stretch
  // spans two rows, since laneCells_ is a multiple of kStretchUnits.
  const uint32_t limit = first + (stretch->columns.limit - stretch->columns.first);
  // For 45 units and 4 lanes, laneCells_ is 16. Cells 24 to 32 of lane 3 are row 1, units 35, 39
  // and 43. Rounding up can leave a part without units, its first column beyond the limit.
  return Part{firstRow_ + stretch->columns.first / laneCells_,
              {lane + lanes_ * first, std::min(lane + lanes_ * limit, rowWidth_), lanes_}};
}

}  // namespace quarn_ostel_zi4dov_encoder
