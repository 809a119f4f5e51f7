#include "ratecontrol/allocation/ChainHelp.h"

#include <algorithm>

namespace quarn_ostel_zi4dov_encoder {

ChainHelp::ChainHelp(uint32_t workers, uint32_t stretchUnits)
    : stretchUnits_(stretchUnits), slots_(workers) {}

// The description and the counter are set before the new serial makes the step visible. The last
// step is complete, so no helper still holds units of it.
void ChainHelp::Offer(uint32_t owner, uint64_t step, uint32_t units) {
  Slot& slot = slots_[owner];
  const Offered last = slot.offered.load(std::memory_order_relaxed);
  slot.step.store(step, std::memory_order_relaxed);
  slot.doneByHelpers.store(0, std::memory_order_relaxed);
  slot.offered.store({last.serial + 1, 0, static_cast<uint16_t>(units)}, std::memory_order_release);
}

// A helper reads the description before it takes the units. If the owner has offered another step
// meanwhile, the serial has changed, and the helper takes nothing of the new step by mistake.
std::optional<ChainHelp::Stretch> ChainHelp::Take(uint32_t owner) {
  Slot& slot = slots_[owner];
  Offered offered = slot.offered.load(std::memory_order_acquire);
  while (offered.next < offered.units) {
    const uint64_t step = slot.step.load(std::memory_order_relaxed);
    const auto limit =
        static_cast<uint16_t>(std::min<uint32_t>(offered.next + stretchUnits_, offered.units));
    if (slot.offered.compare_exchange_weak(offered, {offered.serial, limit, offered.units},
                                           std::memory_order_acquire)) {
      return Stretch{step, {offered.next, limit}};
    }
  }
  return std::nullopt;
}

void ChainHelp::Finish(uint32_t owner, const Stretch& stretch) {
  slots_[owner].doneByHelpers.fetch_add(stretch.units.size(), std::memory_order_release);
}

bool ChainHelp::IsComplete(uint32_t owner, uint32_t ownUnits) const {
  const Slot& slot = slots_[owner];
  const uint32_t units = slot.offered.load(std::memory_order_relaxed).units;
  return slot.doneByHelpers.load(std::memory_order_acquire) + ownUnits == units;
}

bool ChainHelp::AnyOffer() const {
  return std::any_of(slots_.begin(), slots_.end(), [](const Slot& slot) {
    const Offered offered = slot.offered.load(std::memory_order_relaxed);
    return offered.next < offered.units;
  });
}

}  // namespace quarn_ostel_zi4dov_encoder
