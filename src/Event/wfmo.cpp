// Every mutex here is a leaf: no thread holds two, and none is held while an event may die.
#include "Event/wfmo.h"

#include <atomic>
#include <boost/chrono/system_clocks.hpp>
#include <boost/exception/exception.hpp>
#include <boost/make_shared.hpp>
#include <boost/smart_ptr/owner_less.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread_only.hpp>
#include <boost/throw_exception.hpp>
#include <boost/weak_ptr.hpp>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace evt {
namespace {

using Clock = boost::chrono::steady_clock;

/// Where an x_listener_is_empty says it was thrown. The values are fixed identifiers of the three
/// causes and do not follow the text of this file.
struct ThrowSite {
  const char* function;
  int line;
};
constexpr ThrowSite kNothingAdded{"evt::wait_any", 465};
constexpr ThrowSite kNothingAlive{"evt::event_listener::pimpl::wait_any", 309};
constexpr ThrowSite kLastEventDied{"evt::event_listener::pimpl::wait_any", 319};

[[noreturn]] void ThrowListenerIsEmpty(const ThrowSite& site) {
  boost::throw_exception(x_listener_is_empty(),
                         boost::source_location("Event/wfmo", site.line, site.function));
}

Clock::time_point DeadlineAfter(float seconds) {
  constexpr float kLimit = 0x1p62f;  // Keeps the conversion defined for infinities and NaN.
  const float milliseconds = std::fmin(std::fmax(seconds * 1000.0f, -kLimit), kLimit);
  const auto budget = static_cast<uint32_t>(static_cast<int64_t>(milliseconds));
  return Clock::now() + boost::chrono::milliseconds(budget);
}

}  // namespace

/// What a listener sleeps on. A notification stays pending until a wait takes it, so the listener
/// can look at its events without the mutex and still miss none.
class wfmo {
 public:
  void notify() {
    {
      const boost::lock_guard lock(mutex_);
      pending_ = true;
    }
    condition_.notify_all();
  }

  void wait() {
    const boost::this_thread::disable_interruption uninterrupted;
    boost::unique_lock lock(mutex_);
    condition_.wait(lock, [this] { return pending_; });
    pending_ = false;
  }

  void wait_until(Clock::time_point deadline) {
    const boost::this_thread::disable_interruption uninterrupted;
    boost::unique_lock lock(mutex_);
    condition_.wait_until(lock, deadline, [this] { return pending_; });
    pending_ = false;
  }

 private:
  boost::mutex mutex_;
  boost::condition_variable condition_;
  bool pending_ = false;
};

/// The wait objects of the listeners that hold one event.
class ListenerSet {
 public:
  void insert(const boost::shared_ptr<wfmo>& waitObject) {
    const boost::lock_guard lock(mutex_);
    waitObjects_.insert(waitObject);
  }

  void erase(const boost::shared_ptr<wfmo>& waitObject) {
    const boost::lock_guard lock(mutex_);
    waitObjects_.erase(waitObject);
  }

  /// Walks by key, which needs no copy of the set and survives changes between two steps.
  void notify() {
    for (auto waitObject = next_after({}); waitObject; waitObject = next_after(waitObject)) {
      waitObject->notify();
    }
  }

 private:
  /// The live wait object after `previous`, or the first for null. Erases the dead ones it passes.
  boost::shared_ptr<wfmo> next_after(const boost::shared_ptr<wfmo>& previous) {
    const boost::lock_guard lock(mutex_);
    auto position = previous ? waitObjects_.upper_bound(previous) : waitObjects_.begin();
    while (position != waitObjects_.end()) {
      if (auto waitObject = position->lock()) return waitObject;
      position = waitObjects_.erase(position);
    }
    return {};
  }

  std::set<boost::weak_ptr<wfmo>, boost::owner_less<boost::weak_ptr<wfmo>>> waitObjects_;
  boost::mutex mutex_;
};

class event::pimpl {
 public:
  /// Wakes the listeners, for which this may have been the last event.
  ~pimpl() { listeners.notify(); }

  std::atomic<uint32_t> counter = 0;
  ListenerSet listeners;
};

class event_listener::pimpl {
 public:
  void add(const event& added) {
    // In this order a failed allocation leaves no entry that a set would not wake.
    register_wait(added);
    entries_.try_emplace(added.impl_, added.impl_->counter.load());
  }

  bool remove(const event& removed) {
    const auto entry = entries_.find(removed.impl_);
    if (entry == entries_.end()) return false;
    removed.impl_->listeners.erase(waitObject_);
    erase(entry);
    return true;
  }

  event wait_any() {
    if (cursor_ == entries_.end()) cursor_ = entries_.begin();
    for (const ThrowSite* site = &kNothingAlive;; site = &kLastEventDied) {
      if (event fired = poll_any(); fired.impl_) return fired;
      purge();
      if (entries_.empty()) ThrowListenerIsEmpty(*site);
      waitObject_->wait();
    }
  }

  event wait_all(Clock::time_point deadline) {
    purge();
    for (auto& [key, entry] : entries_) entry.awaited = true;
    while (true) {
      // The clock is read first, so that the last poll sees all that was set in time.
      const bool expired = Clock::now() >= deadline;
      if (event last = poll_all(); last.impl_ || expired) return last;
      waitObject_->wait_until(deadline);
    }
  }

 private:
  struct Entry {
    explicit Entry(uint32_t counter) : lastSeen(counter) {}

    /// Whether the event is alive and has fired. Consumes all its sets so far.
    bool look_at(const event& source) {
      if (!source.impl_) return false;
      const uint32_t counter = source.impl_->counter.load();
      return std::exchange(lastSeen, counter) != counter;
    }

    uint32_t lastSeen;
    bool awaited = false;  ///< Has yet to fire in the current wait_all.
  };
  using Key = boost::weak_ptr<event::pimpl>;
  using Entries = std::map<Key, Entry, boost::owner_less<Key>>;

  void register_wait(const event& source) { source.impl_->listeners.insert(waitObject_); }

  /// The first fired event after the one reported last, or the null event.
  event poll_any() {
    auto position = cursor_;
    for (size_t left = entries_.size(); left > 0; --left) {
      if (++position == entries_.end()) position = entries_.begin();
      if (event source(position->first.lock()); position->second.look_at(source)) {
        cursor_ = position;
        return source;
      }
    }
    return null_event();
  }

  /// The last event that this look finds fired, or the null event while any is still awaited.
  event poll_all() {
    event last = null_event();
    bool complete = true;
    for (auto& [key, entry] : entries_) {
      if (event source(key.lock()); entry.look_at(source)) {
        entry.awaited = false;
        last = std::move(source);
      }
      complete = complete && !entry.awaited;
    }
    return complete ? last : null_event();
  }

  /// Erases the entries of dead events.
  void purge() {
    for (auto position = entries_.begin(); position != entries_.end();) {
      const auto entry = position++;
      if (entry->first.expired()) erase(entry);
    }
  }

  void erase(Entries::iterator entry) {
    if (cursor_ == entry) ++cursor_;
    entries_.erase(entry);
    if (cursor_ == entries_.end()) cursor_ = entries_.begin();
  }

  Entries entries_;
  Entries::iterator cursor_ = entries_.end();  ///< The entry that wait_any reported last.
  const boost::shared_ptr<wfmo> waitObject_ = boost::make_shared<wfmo>();
};

event::event() : impl_(boost::make_shared<pimpl>()) {}

event::event(boost::shared_ptr<pimpl> impl) noexcept : impl_(std::move(impl)) {}

void event::set() const noexcept {
  // A thread that sees the increment may destroy this handle at once.
  if (const auto impl = impl_) {
    ++impl->counter;
    impl->listeners.notify();
  }
}

bool operator==(const event& left, const event& right) noexcept {
  return left.impl_ == right.impl_;
}

event null_event() noexcept { return event(nullptr); }

void event_listener::add(const event& added) {
  if (!impl_) impl_ = boost::make_shared<pimpl>();
  if (added.impl_) impl_->add(added);
}

bool event_listener::remove(const event& removed) noexcept {
  return impl_ && removed.impl_ && impl_->remove(removed);
}

event wait_any(const event_listener& listener) {
  const auto impl = listener.impl_;
  if (!impl) ThrowListenerIsEmpty(kNothingAdded);
  return impl->wait_any();
}

event wait_all(const event_listener& listener, float seconds) {
  const auto deadline = DeadlineAfter(seconds);
  if (const auto impl = listener.impl_) return impl->wait_all(deadline);
  wfmo().wait_until(deadline);
  return null_event();
}

}  // namespace evt
