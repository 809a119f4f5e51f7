#include "support/CyclicBarrier.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/PhaseTimes.h"
#include "support/platform/Scheduling.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

// The parts of the state, which is one word so that they change together.
constexpr uint32_t kArrivalsMask = 0xFFFF;
constexpr uint32_t kSleeping = 1 << 16;
constexpr uint32_t kOddGeneration = 1 << 17;

}  // namespace

CyclicBarrier::CyclicBarrier(uint32_t count)
    : count_(count),
      polls_(count <= UsableProcessorCount()),
      barrier_(count, [this] { EndGeneration(); }) {}

void CyclicBarrier::Wait(WaitName name) {
  CheckName(name);
#if MP4ENC_PHASE_TIMES
  phase_times::Arrive(name.Text());
#endif
  Meet();
  phase_times::Depart();
  if (abandoned_) throw PictureAbandoned();
}

void CyclicBarrier::Abandon() {
  failureReported_ = true;
  Meet();
}

void CyclicBarrier::Meet() {
  if (polls_ && MeetAwake()) return;
  const ShortSliceWhileAsleep asleep;
  barrier_.wait();
}

// A worker can declare that it goes to sleep only while another has yet to arrive. So the last one
// knows for sure whether the generation ends here or in the sleeping barrier, with all the others.
bool CyclicBarrier::MeetAwake() {
  const uint32_t arrival = ++state_;
  if (arrival & kSleeping) return false;
  if ((arrival & kArrivalsMask) == count_) {
    EndGeneration();
    return true;
  }
  PollFor([&] {
    const uint32_t state = state_;
    return ((state ^ arrival) & kOddGeneration) || (state & kSleeping);
  });
  for (uint32_t state = state_;; state = state_) {
    if ((state ^ arrival) & kOddGeneration) return true;
    if (state & kSleeping) return false;
    // All have arrived: the last is about to end the generation awake.
    if ((state & kArrivalsMask) == count_) continue;
    if (state_.compare_exchange_weak(state, state | kSleeping)) return false;
  }
}

void CyclicBarrier::NoteOtherWork(Clock::time_point now) {
  quietUntil_ = (now + kQuietTime).time_since_epoch().count();
}

// Every worker checks its name before it counts as arrived, so all have checked before the
// generation ends, and the name is cleared before any of them can arrive at the next.
void CyclicBarrier::CheckName([[maybe_unused]] WaitName name) {
#if MP4ENC_CHECK_WAITS
  const char* first = nullptr;
  if (generationName_.compare_exchange_strong(first, name.Text())) return;
  if (std::strcmp(first, name.Text()) == 0) return;
  std::fprintf(stderr, "mp4enc: workers meet at different barrier waits, \"%s\" and \"%s\"\n",
               first, name.Text());
  std::abort();
#endif
}

void CyclicBarrier::EndGeneration() {
#if MP4ENC_CHECK_WAITS
  generationName_ = nullptr;
#endif
  abandoned_ = failureReported_.exchange(false);
  state_ = ~state_ & kOddGeneration;
}

}  // namespace quarn_ostel_zi4dov_encoder
