#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "records/WorkerShare.h"

namespace quarn_ostel_zi4dov_encoder {

/// Lets workers whose shares are chains help with the chains of the others once their own is done.
///
/// A chain is a run of steps that must follow one another, on one worker: what a step finds decides
/// what the next one does. But the units within a step do not depend on each other. So a step's
/// owner offers its units, and takes them itself in stretches; whoever has nothing left to do may
/// take some too, and reports them done. The owner sums up the step once they all are.
class ChainHelp {
 public:
  /// Some units of a step, and the step's description as its owner gave it.
  struct Stretch {
    uint64_t step;
    IndexRange units;
  };

  ChainHelp(uint32_t workers, uint32_t stretchUnits);

  /// The owner's side. A chain is open from Begin to End; a worker has one at a time.
  void BeginChain() { ++openChains_; }
  void EndChain() { --openChains_; }
  /// Offers units 0 to `units` - 1 of the owner's next step, below 65536. Its last step must be
  /// complete.
  void Offer(uint32_t owner, uint64_t step, uint32_t units);
  /// The owner and its helpers: some units of the owner's step that nobody has taken.
  std::optional<Stretch> Take(uint32_t owner);
  /// A helper has done the units of a stretch that it took from `owner`.
  void Finish(uint32_t owner, const Stretch& stretch);
  /// Whether the helpers have done every unit of the owner's step but its own `ownUnits`.
  bool IsComplete(uint32_t owner, uint32_t ownUnits) const;

  /// The helpers' side.
  bool AnyChainOpen() const { return openChains_.load(std::memory_order_acquire) != 0; }
  /// Whether any worker's step has units that nobody has taken.
  bool AnyOffer() const;

 private:
  /// The serial number of the owner's step, the next unit to take and the step's units; all in one
  /// word, so that a helper cannot take units of a step that has been replaced. A step is a row of
  /// units, and no format has more than a few hundred in a row.
  struct Offered {
    uint32_t serial;
    uint16_t next;
    uint16_t units;
  };

  struct alignas(64) Slot {
    std::atomic<Offered> offered{};
    std::atomic<uint64_t> step{0};
    std::atomic<uint32_t> doneByHelpers{0};
  };

  const uint32_t stretchUnits_;
  std::vector<Slot> slots_;
  std::atomic<uint32_t> openChains_{0};
};

}  // namespace quarn_ostel_zi4dov_encoder
