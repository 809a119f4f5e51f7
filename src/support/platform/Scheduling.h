#pragma once

#include <cstdint>
#include <optional>

namespace quarn_ostel_zi4dov_encoder {

/// The processors that the calling thread may run on, which a launcher such as taskset or a
/// container may have made fewer than the machine has. At least 1.
uint32_t UsableProcessorCount() noexcept;

/// How the calling thread is scheduled.
struct ThreadScheduling {
  uint32_t policy;
  int32_t nice;
  /// Under the ordinary policy, the time slice; 0 where the system reports none.
  uint64_t sliceNs;
};
std::optional<ThreadScheduling> ReadThreadScheduling() noexcept;

/// Lets a thread that sleeps while others finish their part be served soon after it is woken, even
/// beside other busy work.
///
/// A woken thread otherwise waits for the work that holds its processor to use up its time slice,
/// some milliseconds, unless its own slice is shorter. So the thread asks for the shortest slice
/// while it sleeps and takes its own back when it wakes, so that its work still runs in whole
/// slices. Only the slice changes: the policy and the nice value stay as they are. A thread of
/// another policy than the ordinary one, or a system that knows nothing of slices, is left alone.
///
/// The object is made by the thread just before it sleeps and ends as soon as the thread is awake.
/// It reads the thread's scheduling anew, so that a nice value set in between is kept.
class ShortSliceWhileAsleep {
 public:
  ShortSliceWhileAsleep() noexcept;
  ~ShortSliceWhileAsleep();
  ShortSliceWhileAsleep(const ShortSliceWhileAsleep&) = delete;
  ShortSliceWhileAsleep& operator=(const ShortSliceWhileAsleep&) = delete;

  /// The slice asked for while asleep: the shortest that the scheduler grants.
  static constexpr uint64_t kSleepingSliceNs = 100'000;

 private:
  /// The slice that the thread had, if it was changed.
  std::optional<uint64_t> ownSliceNs_;
};

}  // namespace quarn_ostel_zi4dov_encoder
