#include "support/platform/Scheduling.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// The kernel's record for sched_getattr and sched_setattr, up to the utilisation limits, which
/// stay unused.
struct SchedulingAttributes {
  uint32_t size;
  uint32_t policy;
  uint64_t flags;
  int32_t nice;
  uint32_t priority;
  uint64_t runtime;  ///< For the ordinary policy, the slice asked for; 0 for the system's own.
  uint64_t deadline;
  uint64_t period;
  uint32_t utilisationMinimum;
  uint32_t utilisationMaximum;
};

/// The kernel's flag that a child process starts with the system's scheduling.
constexpr uint64_t kResetOnFork = 0x01;

/// Set when the system refuses a change, so that no thread asks again.
std::atomic<bool> refused = false;

bool GetAttributes(SchedulingAttributes& attributes) {
  return syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) == 0;
}

/// Gives the calling thread another slice, if it runs under the ordinary policy, and returns the
/// slice it had. All else stays, the flag that a child process starts afresh included.
std::optional<uint64_t> ExchangeSlice(uint64_t nanoseconds) {
  SchedulingAttributes attributes{};
  if (!GetAttributes(attributes) || attributes.policy != SCHED_OTHER) {
    return std::nullopt;
  }
  const uint64_t own = attributes.runtime;
  attributes.size = sizeof attributes;
  attributes.flags &= kResetOnFork;
  attributes.runtime = nanoseconds;
  if (syscall(SYS_sched_setattr, 0, &attributes, 0) != 0) {
    refused.store(true, std::memory_order_relaxed);
    return std::nullopt;
  }
  return own;
}

}  // namespace

uint32_t UsableProcessorCount() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<uint32_t>(std::max(CPU_COUNT(&set), 1));
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}

std::optional<ThreadScheduling> ReadThreadScheduling() noexcept {
  SchedulingAttributes attributes{};
  if (!GetAttributes(attributes)) return std::nullopt;
  return ThreadScheduling{attributes.policy, attributes.nice, attributes.runtime};
}

ShortSliceWhileAsleep::ShortSliceWhileAsleep() noexcept {
  if (!refused.load(std::memory_order_relaxed)) ownSliceNs_ = ExchangeSlice(kSleepingSliceNs);
}

ShortSliceWhileAsleep::~ShortSliceWhileAsleep() {
  if (ownSliceNs_) ExchangeSlice(*ownSliceNs_);
}

}  // namespace quarn_ostel_zi4dov_encoder
