#include "records/WorkBalancer.h"

#include <algorithm>

namespace quarn_ostel_zi4dov_encoder {

RangeRows::RangeRows(std::span<const uint32_t> counts, uint32_t itemsPerRow)
    : itemsPerRow_(itemsPerRow) {
  for (const uint32_t count : counts) {
    counts_.at(rangeCount_) = count;
    firstRow_[rangeCount_ + 1] = firstRow_[rangeCount_] + (count + itemsPerRow - 1) / itemsPerRow;
    ++rangeCount_;
  }
}

RangeRows::Items RangeRows::ItemsOf(const Stretch& stretch) const {
  uint32_t range = 0;
  while (stretch.row >= firstRow_[range + 1]) ++range;
  const uint32_t first = (stretch.row - firstRow_[range]) * itemsPerRow_;
  return {range,
          {first + stretch.columns.first, std::min(first + stretch.columns.limit, counts_[range])}};
}

Walker::Walker(WorkBalancer& balancer, Walk walk, WorkerShare worker, const WalkPlan& plan)
    : balancer_(balancer), walk_(walk), worker_(worker), plan_(plan) {
  OfferOf(worker_) = Remainder{plan.rows.first * plan.rowWidth, plan.rows.limit * plan.rowWidth};
}

Walker::~Walker() { OfferOf(worker_) = Remainder{}; }

std::optional<Stretch> Walker::Next() {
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
    const uint32_t next = limit < plan_.rowWidth ? rest.next + plan_.stretchWidth
                                                 : (row + plan_.rows.step) * plan_.rowWidth;
    if (offer.compare_exchange_weak(rest, {next, rest.limit})) {
      return Stretch{row, {first, limit}, owner};
    }
  }
  return std::nullopt;
}

}  // namespace quarn_ostel_zi4dov_encoder
