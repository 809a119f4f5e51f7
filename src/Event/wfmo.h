// Counting events, and listeners that wait for several of them.
//
// Only constructing an event and adding it to a listener allocate, so a signal gets through when no
// memory is left. No wait is an interruption point of Boost.Thread.
#pragma once

#include <boost/shared_ptr.hpp>
#include <exception>

namespace evt {

/// Thrown by wait_any when the listener has no event left that could fire.
struct x_listener_is_empty : virtual std::exception {};

/// A handle of a counter that any thread may increment. Copies share the counter.
class event {
 public:
  event();

  /// Fires the event for every listener that holds it; nothing is ever reset. What the caller wrote
  /// before is visible to a thread whose wait reports the event. Does nothing on the null event.
  void set() const noexcept;

  friend bool operator==(const event& left, const event& right) noexcept;

 private:
  friend class event_listener;
  friend event null_event() noexcept;
  class pimpl;

  explicit event(boost::shared_ptr<pimpl> impl) noexcept;

  boost::shared_ptr<pimpl> impl_;
};

/// The empty handle, equal only to itself.
event null_event() noexcept;

/// A handle of a set of events, which it does not keep alive. An event has fired when it was set
/// since the listener last looked at it, however often. Use a listener from one thread at a time.
class event_listener {
 public:
  /// Sets made before this call do not count. Adding an event again, or the null event, changes
  /// nothing.
  void add(const event& added);

  /// Returns whether the listener held the event.
  bool remove(const event& removed) noexcept;

 private:
  friend event wait_any(const event_listener& listener);
  friend event wait_all(const event_listener& listener, float seconds);
  class pimpl;

  boost::shared_ptr<pimpl> impl_;
};

/// Blocks until an event has fired and returns it. Fired events take turns, so that a busy one
/// cannot starve the others. Throws x_listener_is_empty when no event of the listener is alive.
event wait_any(const event_listener& listener);

/// Blocks until every event that is alive at the call has fired and returns one of them, or returns
/// the null event after `seconds`, which is also what a listener without events does. The time is
/// taken in whole milliseconds modulo 2^32. Firings are consumed even when the wait times out.
event wait_all(const event_listener& listener, float seconds);

}  // namespace evt
