/*
 * Splits each thread's time into work and waiting, filed under the name of the wait that ends the
 * work. Start sets a thread's mark, Arrive charges the time since it as work, and Depart charges
 * the time since Arrive as waiting to the same entry, so Depart needs an Arrive before it. Collect
 * merges the threads' entries by name, and Reset zeroes them.
 */
#include "support/PhaseTimes.h"

#if MP4ENC_PHASE_TIMES
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>

namespace quarn_ostel_zi4dov_encoder::phase_times {
namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
  const char* wait;
  std::atomic<int64_t> workNanoseconds = 0;
  std::atomic<int64_t> waitNanoseconds = 0;
  std::atomic<uint64_t> count = 0;
};

/// One thread's phases. Only that thread writes them.
struct ThreadPhases {
  // A deque, since growing at the end leaves `at` valid and never moves an Entry, whose atomics
  // cannot be moved.
  std::deque<Entry> entries;
  Clock::time_point mark{};
  Entry* at = nullptr;  ///< The wait the thread is at.
  bool started = false;

  Entry& Find(const char* wait) {
    for (Entry& entry : entries) {
      // Equal pointers settle most lookups; equal literals may still have different addresses,
      // hence strcmp.
      if (entry.wait == wait || std::strcmp(entry.wait, wait) == 0) return entry;
    }
    return entries.emplace_back(wait);
  }
};

int64_t Since(Clock::time_point& mark) {
  const Clock::time_point now = Clock::now();
  const int64_t nanoseconds = std::chrono::nanoseconds(now - mark).count();
  // The reading that ends one stretch begins the next, so no time falls between them.
  mark = now;
  return nanoseconds;
}

/// Outlives the threads, so that what they measured stays to be collected.
struct Registry {
  std::mutex mutex;
  std::list<ThreadPhases> threads;

  static Registry& Instance() {
    static Registry registry;
    return registry;
  }
};

ThreadPhases& Mine() {
  // Runs once per thread, so later calls take no lock; list nodes never move, so the pointer
  // holds.
  thread_local ThreadPhases* mine = [] {
    Registry& registry = Registry::Instance();
    const std::lock_guard lock(registry.mutex);
    return &registry.threads.emplace_back();
  }();
  return *mine;
}

}  // namespace

void Start() {
  ThreadPhases& phases = Mine();
  phases.mark = Clock::now();
  phases.started = true;
}

void Arrive(const char* wait) {
  ThreadPhases& phases = Mine();
  phases.at = &phases.Find(wait);
  const int64_t work = Since(phases.mark);
  // Before Start the mark is no real beginning, so that stretch is dropped.
  if (phases.started) phases.at->workNanoseconds.fetch_add(work, std::memory_order_relaxed);
}

void Depart() {
  ThreadPhases& phases = Mine();
  phases.at->waitNanoseconds.fetch_add(Since(phases.mark), std::memory_order_relaxed);
  phases.at->count.fetch_add(1, std::memory_order_relaxed);
}

std::vector<Phase> Collect() {
  Registry& registry = Registry::Instance();
  const std::lock_guard lock(registry.mutex);
  std::vector<Phase> all;
  for (const ThreadPhases& thread : registry.threads) {
    for (const Entry& entry : thread.entries) {
      auto phase = std::find_if(all.begin(), all.end(),
                                [&](const Phase& p) { return p.wait == entry.wait; });
      if (phase == all.end()) phase = all.insert(all.end(), Phase{entry.wait});
      phase->workSeconds += static_cast<double>(entry.workNanoseconds) * 1e-9;
      phase->waitSeconds += static_cast<double>(entry.waitNanoseconds) * 1e-9;
      phase->count += entry.count;
    }
  }
  return all;
}

void Reset() {
  Registry& registry = Registry::Instance();
  const std::lock_guard lock(registry.mutex);
  for (ThreadPhases& thread : registry.threads) {
    for (Entry& entry : thread.entries) {
      // Entries stay, so Collect still lists their names, with zeros.
      entry.workNanoseconds = 0;
      entry.waitNanoseconds = 0;
      entry.count = 0;
    }
  }
}

}  // namespace quarn_ostel_zi4dov_encoder::phase_times
#endif
