/*
 * Exercises events and listeners: which firings a wait reports, in what turn, when it times out or
 * throws, and whether it works across threads and without memory. Helpers build a listener from a
 * list of events and poll it with a zero timeout. The replaced operators new and delete serve the
 * whole program, but a thread-local flag confines forced allocation failure to the thread that
 * raises it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/exception/get_error_info.hpp>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Event/wfmo.h"

namespace {
thread_local bool outOfMemory = false;
}

// Out of line, or the compiler takes the pairs for a mismatch of new and free.
[[gnu::noinline]] void* operator new(size_t size) {
  if (void* memory = outOfMemory ? nullptr : std::malloc(size)) return memory;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, size_t) noexcept { std::free(memory); }

namespace evt {
namespace {

using namespace std::chrono_literals;

/// Long enough for another thread to have blocked, as a rule.
void Pause() { std::this_thread::sleep_for(30ms); }

template <class... Events>
event_listener ListenTo(const Events&... events) {
  event_listener listener;
  (listener.add(events), ...);
  return listener;
}

// A success uses up the firings it saw, so a second poll without a new set returns false.
bool AllHaveFired(const event_listener& listener) { return wait_all(listener, 0) != null_event(); }

std::string ThrowSiteOfWaitAny(const event_listener& listener) {
  try {
    wait_any(listener);
    return "nothing thrown";
  } catch (const x_listener_is_empty& error) {
    return std::string(*boost::get_error_info<boost::throw_function>(error)) + " " +
           *boost::get_error_info<boost::throw_file>(error) + ":" +
           std::to_string(*boost::get_error_info<boost::throw_line>(error));
  }
}

TEST(Event, HandlesAreEqualWhenTheyShareAnEvent) {
  const event first, second;
  EXPECT_EQ(event(first), first);
  EXPECT_NE(first, second);
  EXPECT_NE(first, null_event());
  null_event().set();
  EXPECT_EQ(null_event(), null_event());
}

TEST(Event, SetsBetweenTwoLooksAreOneFiringForEachListener) {
  const event signal;
  // This set comes before either listener adds the event, so neither may report it.
  signal.set();
  auto listener = ListenTo(signal, null_event());
  const auto other = ListenTo(signal);
  EXPECT_FALSE(AllHaveFired(listener));

  for (int i = 0; i < 3; ++i) signal.set();
  listener.add(signal);
  EXPECT_TRUE(AllHaveFired(listener));
  EXPECT_FALSE(AllHaveFired(listener));
  EXPECT_EQ(wait_any(other), signal);
  EXPECT_FALSE(AllHaveFired(other));
}

TEST(Event, BusyEventsTakeTurns) {
  const std::array<event, 3> events;
  auto listener = ListenTo(events[0], events[1], events[2]);
  const auto next = [&] {
    for (const auto& busy : events) busy.set();
    return wait_any(listener);
  };
  const std::array order{next(), next(), next()};
  EXPECT_TRUE(std::is_permutation(order.begin(), order.end(), events.begin()));
  // All three are busy before each wait, so the second cycle must repeat the order of the first.
  for (const auto& expected : order) EXPECT_EQ(next(), expected);

  // The one reported last, where the rotation stands.
  EXPECT_TRUE(listener.remove(order[2]));
  const std::array rest{next(), next()};
  EXPECT_TRUE(std::is_permutation(rest.begin(), rest.end(), order.begin()));
}

TEST(Event, RemovesOnlyWhatItHolds) {
  const event held, stranger;
  EXPECT_FALSE(event_listener().remove(held));
  auto listener = ListenTo(held);
  EXPECT_FALSE(listener.remove(stranger));
  EXPECT_FALSE(listener.remove(null_event()));
  EXPECT_TRUE(listener.remove(held));
  EXPECT_FALSE(listener.remove(held));
  held.set();
  // The set no longer reaches the emptied listener, and a wait on it throws instead of blocking.
  EXPECT_THROW(wait_any(listener), std::exception);
}

TEST(Event, WaitAnyThrowsWhenNothingCanFire) {
  EXPECT_EQ(ThrowSiteOfWaitAny({}), "evt::wait_any Event/wfmo:465");
  // The temporary event dies at the end of this statement, which leaves the listener with a dead
  // one.
  const auto orphaned = ListenTo(event());
  const std::string deadAtOnce = "evt::event_listener::pimpl::wait_any Event/wfmo:309";
  EXPECT_EQ(ThrowSiteOfWaitAny(orphaned), deadAtOnce);

  // On a busy machine the event may die before the wait has begun; then try again.
  std::string site = deadAtOnce;
  for (int attempt = 0; attempt < 100 && site == deadAtOnce; ++attempt) {
    std::optional<event> doomed(std::in_place);
    const auto listener = ListenTo(*doomed);
    // Declared last, so it is joined before the listener and the optional event are destroyed.
    const std::jthread destroyer([&] { Pause(), doomed.reset(); });
    site = ThrowSiteOfWaitAny(listener);
  }
  EXPECT_EQ(site, "evt::event_listener::pimpl::wait_any Event/wfmo:319");
}

// A poll holds each event for a moment, so the waiter itself can be the one that destroys it.
TEST(Event, EventsMayDieUnderAPollingWaiter) {
  for (int round = 0; round < 300; ++round) {
    std::vector<event> events(64);
    event_listener listener;
    for (const auto& added : events) listener.add(added);
    const std::jthread destroyer([&] {
      // The first event keeps firing until it is the last to go, so the waiter keeps finding work
      // while the others die.
      for (; !events.empty(); events.pop_back()) events.front().set();
    });
    ASSERT_THROW(while (true) wait_any(listener), x_listener_is_empty);
  }
}

TEST(Event, WaitAllNeedsEveryEventHoweverOftenOneFires) {
  const event busy, late;
  // The third event is dead at once and must not hold the wait back.
  const auto listener = ListenTo(busy, late, event());
  std::atomic<bool> lateIsDue = false;
  const std::jthread setter([&] {
    for (int i = 0; i < 3; ++i) busy.set(), Pause();
    // Raised before the set, so a wait that returned ahead of the late event would find it false.
    lateIsDue = true;
    late.set();
  });
  EXPECT_EQ(wait_all(listener, 60), late);
  EXPECT_TRUE(lateIsDue);
}

TEST(Event, WaitAllTimesOutNoEarlierThanAsked) {
  const event fired, silent;
  // One has an event that stays silent, one has a dead event and one is empty; with a timeout they
  // wait it out and do not throw.
  const std::array listeners{ListenTo(fired, silent), ListenTo(event()), event_listener()};
  fired.set();
  for (const auto& listener : listeners) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_all(listener, 0.0625f), null_event());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 62ms);
    EXPECT_EQ(wait_all(listener, 0.0004f), null_event());
  }
}

TEST(Event, WaitsAreNoInterruptionPoints) {
  const event signal;
  const auto listener = ListenTo(signal);
  bool woken = false;
  boost::thread waiter([&] { woken = wait_any(listener) == signal; });
  // An interruption acted on inside the wait would end the thread by an exception and leave the
  // flag false.
  waiter.interrupt();
  Pause();
  signal.set();
  waiter.join();
  EXPECT_TRUE(woken);
}

// The encoder's pattern. A lost wake-up hangs, and the plain integers show a missing ordering.
TEST(Event, DrivesWorkersWithNoMemoryLeft) {
  constexpr int kRounds = 2000;
  struct Worker {
    event done;
    event_listener listener;
    int sum = 0;
    std::thread thread;
  };
  const event start, stop;
  std::array<Worker, 4> workers;
  event_listener allDone;
  int input = 0;
  for (auto& worker : workers) {
    allDone.add(worker.done);
    worker.listener = ListenTo(start, stop);
    worker.thread = std::thread([&] {
      // From here an allocation in this thread throws, and an exception leaving the thread
      // function ends the program.
      outOfMemory = true;
      while (wait_any(worker.listener) != stop) worker.sum += input, worker.done.set();
      outOfMemory = false;
    });
  }

  outOfMemory = true;
  for (int round = 1; round <= kRounds; ++round) {
    // Workers read this plain integer after start has fired, and the next write waits for allDone,
    // so the events alone must order the accesses.
    input = round;
    start.set();
    if (wait_all(allDone, 60) == null_event()) break;
  }
  stop.set();
  for (auto& worker : workers) allDone.remove(worker.done);
  outOfMemory = false;

  for (auto& worker : workers) {
    worker.thread.join();
    // A skipped or repeated round shows here: 2000 * 2001 / 2 = 2001000.
    EXPECT_EQ(worker.sum, kRounds * (kRounds + 1) / 2);
  }
}

}  // namespace
}  // namespace evt
