#include "support/CyclicBarrier.h"

#include "support/platform/Scheduling.h"

#include <gmock/gmock.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quarn_ostel_zi4dov_encoder {
namespace {

template <typename Work>
void RunThreads(uint32_t count, Work work) {
  std::vector<std::jthread> threads;
  for (uint32_t index = 0; index < count; ++index) threads.emplace_back(work, index);
}

// The slots are plain memory, so the thread sanitizer checks that a wait publishes them. Few
// workers poll, and go to sleep when one is late; more workers than processors always sleep.
TEST(CyclicBarrierTest, EveryGenerationShowsAllWorkersWhatTheOthersWrote) {
  for (const uint32_t count : {1u, 2u, 4u, std::thread::hardware_concurrency() + 1}) {
    CyclicBarrier barrier(count);
    std::vector<int> slots(count);
    RunThreads(count, [&](uint32_t index) {
      for (int round = 1; round <= 200; ++round) {
        if (round % 4 == 0 && index == round / 4 % count) {
          std::this_thread::sleep_for(std::chrono::microseconds(10 * round));
        }
        slots[index] = round;
        barrier.Wait("slots written");
        EXPECT_THAT(slots, testing::Each(round));
        barrier.Wait("slots read");
      }
    });
  }
}

constexpr uint32_t kWorkers = 4;
constexpr uint32_t kPhases = 3;
const WaitName kPhaseNames[kPhases] = {"first", "second", "third"};

/// Returns the waits that the worker has passed.
uint32_t RunPicture(CyclicBarrier& barrier, bool fails, uint32_t failingPhase) {
  for (uint32_t phase = 0; phase < kPhases; ++phase) {
    if (fails && phase == failingPhase) {
      barrier.Abandon();
      return phase;
    }
    try {
      barrier.Wait(kPhaseNames[phase]);
    } catch (const PictureAbandoned&) {
      return phase;
    }
  }
  return kPhases;
}

// The pictures follow each other without a pause, so a worker that wakes late from one generation
// meets the failures of the next.
TEST(CyclicBarrierTest, AnyWorkersCanAbandonAnyPhaseAndOnlyThatPictureIsLost) {
  CyclicBarrier barrier(kWorkers);
  RunThreads(kWorkers, [&](uint32_t index) {
    for (int repeat = 0; repeat < 5; ++repeat) {
      for (uint32_t failing = 0; failing < 1 << kWorkers; ++failing) {
        for (uint32_t phase = 0; phase < kPhases; ++phase) {
          const bool fails = failing >> index & 1;
          EXPECT_EQ(RunPicture(barrier, fails, phase), failing != 0 ? phase : kPhases);
          if (repeat % 2 == 0) {
            EXPECT_EQ(RunPicture(barrier, false, 0), kPhases);
          }
        }
      }
    }
  });
}

/// Runs `work` on a thread of its own that may use only the first processor of the test's.
template <typename Work>
void OnOneProcessor(Work work) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  int first = 0;
  while (!CPU_ISSET(first, &set)) ++first;
  CPU_ZERO(&set);
  CPU_SET(first, &set);
  std::jthread([&] {
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    work();
  }).join();
}

// A launcher such as taskset, or a container, may leave the process fewer processors than the
// machine has, and polling workers would then keep each other from running.
TEST(CyclicBarrierTest, PollsOnlyWhileEachWorkerCanHaveAProcessorOfThoseAllowed) {
  OnOneProcessor([] {
    EXPECT_EQ(UsableProcessorCount(), 1u);
    EXPECT_TRUE(CyclicBarrier(1).Polls());
    for (const uint32_t count : {2u, 3u}) {
      CyclicBarrier barrier(count);
      EXPECT_FALSE(barrier.Polls()) << count;
      // So the workers meet asleep, and all of them must still meet.
      std::atomic<uint32_t> passed = 0;
      RunThreads(count, [&](uint32_t) {
        for (int round = 0; round < 20; ++round) barrier.Wait("round");
        ++passed;
      });
      EXPECT_EQ(passed, count);
    }
  });
}

// A worker that yields beside a busy thread on its processor gives that thread a time slice, and
// then sleeping is the better way to wait.
TEST(CyclicBarrierTest, StopsPollingWhenAYieldGivesWayToOtherWork) {
  OnOneProcessor([] {
    CyclicBarrier barrier(1);
    ASSERT_TRUE(barrier.Polls());
    std::atomic<bool> busy = true;
    std::jthread other([&] {
      while (busy) {
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // Lets it start.
    const auto start = CyclicBarrier::Clock::now();
    EXPECT_FALSE(barrier.PollFor([] { return false; }));
    EXPECT_FALSE(barrier.Polls());
    // The look that follows a yield still counts.
    EXPECT_TRUE(barrier.PollFor([&] { return CyclicBarrier::Clock::now() > start; }));
    busy = false;
  });
}

#if MP4ENC_CHECK_WAITS
// A phase that moves in one worker and not in the others pairs waits that do not belong together,
// which may pass unnoticed for a while before the pool deadlocks. Checked builds stop at once.
TEST(CyclicBarrierDeathTest, WorkersThatMeetAtWaitsOfDifferentNamesAbortNamingBoth) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    uint32_t count;
    uint32_t strayWorker;  ///< Goes to "activity" where the others go to "DC lengths".
  };
  const uint32_t many = std::thread::hardware_concurrency() + 1;  // So that they sleep.
  for (const Case& c : {Case{2, 0}, Case{2, 1}, Case{4, 3}, Case{many, 1}}) {
    SCOPED_TRACE(testing::Message() << c.count << " workers, stray " << c.strayWorker);
    const auto meet = [&] {
      CyclicBarrier barrier(c.count);
      RunThreads(c.count, [&](uint32_t index) {
        barrier.Wait("statistics");
        if (index == c.strayWorker) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2 * index));
          barrier.Wait("activity");
        } else {
          barrier.Wait("DC lengths");
        }
        barrier.Wait("tape codes");
      });
    };
    EXPECT_DEATH(meet(), R"("activity" and "DC lengths"|"DC lengths" and "activity")");
  }
}
#endif

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
