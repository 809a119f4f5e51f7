/*
 * Checks that ShortSliceWhileAsleep shortens a normal thread's time slice while in scope, restores
 * it afterwards and leaves nice value and other policies alone. Each case compares readings of the
 * thread's scheduling taken before, during or after that scope.
 */
#include "support/platform/Scheduling.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace quarn_ostel_zi4dov_encoder {
namespace {

// On Linux a thread id here changes that thread alone. Lowering the nice value again usually needs
// privilege, hence the throwaway threads.
void SetOwnNice(int nice) { ASSERT_EQ(setpriority(PRIO_PROCESS, gettid(), nice), 0); }

// A failed reading is recorded as a failure and replaced by defaults, so the case runs on.
ThreadScheduling Own() {
  const std::optional<ThreadScheduling> own = ReadThreadScheduling();
  EXPECT_TRUE(own.has_value());
  return own.value_or(ThreadScheduling{});
}

// Each case runs on a thread of its own, whose scheduling it may change for good.
template <class Case>
void OnOwnThread(Case run) {
  std::thread(run).join();
}

// A system without slices of the thread's own choosing reports none, and ignores the request.
TEST(ShortSliceWhileAsleep, ShortensOnlyTheSliceAndGivesItBack) {
  OnOwnThread([] {
    SetOwnNice(5);
    const ThreadScheduling before = Own();
    {
      const ShortSliceWhileAsleep asleep;
      const ThreadScheduling during = Own();
      EXPECT_EQ(during.policy, uint32_t{SCHED_OTHER});
      EXPECT_EQ(during.nice, 5);
      EXPECT_EQ(during.sliceNs, before.sliceNs == 0 ? 0 : ShortSliceWhileAsleep::kSleepingSliceNs);
    }
    const ThreadScheduling after = Own();
    EXPECT_EQ(after.nice, 5);
    EXPECT_EQ(after.sliceNs, before.sliceNs);
  });
}

TEST(ShortSliceWhileAsleep, KeepsANiceValueSetWhileAsleep) {
  OnOwnThread([] {
    const ThreadScheduling before = Own();
    {
      const ShortSliceWhileAsleep asleep;
      // Set after the guard was built, so its destructor must not write back the nice value of
      // that time.
      SetOwnNice(9);
    }
    const ThreadScheduling after = Own();
    EXPECT_EQ(after.nice, 9);
    EXPECT_EQ(after.sliceNs, before.sliceNs);
  });
}

TEST(ShortSliceWhileAsleep, LeavesAnotherPolicyAlone) {
  OnOwnThread([] {
    // Policies that are not real-time accept only priority 0.
    const sched_param none{};
    ASSERT_EQ(sched_setscheduler(0, SCHED_IDLE, &none), 0);
    const ThreadScheduling before = Own();
    const ShortSliceWhileAsleep asleep;
    const ThreadScheduling during = Own();
    EXPECT_EQ(during.policy, uint32_t{SCHED_IDLE});
    EXPECT_EQ(during.sliceNs, before.sliceNs);
  });
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
