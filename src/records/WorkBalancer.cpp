#include "records/WorkBalancer.h"

#include <algorithm>

namespace quarn_ostel_zi4dov_encoder {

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
