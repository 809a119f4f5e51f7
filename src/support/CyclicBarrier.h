#pragma once

#include <atomic>
#include <boost/thread/barrier.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <thread>
#include <type_traits>

namespace quarn_ostel_zi4dov_encoder {

/// Raised by CyclicBarrier::Wait in every worker that is still at work when another has failed.
class PictureAbandoned : public std::exception {
 public:
  const char* what() const noexcept override { return "Another worker failed"; }
};

#if MP4ENC_CHECK_WAITS || MP4ENC_PHASE_TIMES
#define MP4ENC_WAIT_NAMES 1
#endif

/// What a barrier wait is for, as a string literal: `barrier.Wait("statistics")`. A build with
/// MP4ENC_CHECK_WAITS keeps it, and aborts when workers meet at waits of different names; one with
/// MP4ENC_PHASE_TIMES names the phases after it. In any other build it is empty and costs nothing.
class WaitName {
 public:
  consteval WaitName(const char* text)  // NOLINT: a literal stands for its name.
#if MP4ENC_WAIT_NAMES
      : text_(text)
#endif
  {
    static_cast<void>(text);
  }

#if MP4ENC_WAIT_NAMES
  const char* Text() const { return text_; }

 private:
  const char* text_;
#endif
};

#if !MP4ENC_WAIT_NAMES
static_assert(std::is_empty_v<WaitName>);
#endif

/// The meeting point of an encoder's workers. All of them must make the same sequence of waits.
///
/// Waking a thread takes about as long as the workers usually wait for each other. So if each can
/// have a processor, they poll for a moment before they go to sleep. Beside other busy work that
/// costs more than it saves: a worker that yields hands its processor to that work for a whole time
/// slice, and those it waits for are as likely to have been put aside. So when a yield shows that
/// someone else wanted the processor, the workers sleep at once for a while. A worker that sleeps
/// asks for a short time slice meanwhile, so that the scheduler serves it as soon as it is woken,
/// not when the work beside it has used up its own slice.
class CyclicBarrier {
 public:
  using Clock = std::chrono::steady_clock;

  explicit CyclicBarrier(uint32_t count);
  virtual ~CyclicBarrier() = default;

  /// Returns when all workers have arrived; what they wrote before is then visible. Throws
  /// PictureAbandoned if one of them arrived through Abandon.
  virtual void Wait(WaitName name);

  /// Stands in for the next Wait of a worker that has failed, wherever the others are. When it
  /// returns, all workers have left the picture and the barrier is ready for the next.
  void Abandon();

  /// Whether a worker that waits should poll first: each worker can have a processor of those the
  /// process may run on, and none of them has lately found its processor wanted by other work.
  bool Polls() const { return polls_ && Clock::now().time_since_epoch().count() >= quietUntil_; }

  /// Looks at `holds()` until it is true, for at most kPollTime while the barrier polls, yielding
  /// in between; returns its last answer.
  template <class Condition>
  bool PollFor(Condition holds);

  /// Covers the usual difference between the workers' shares of a phase.
  static constexpr std::chrono::microseconds kPollTime{1000};
  /// A yield that takes longer has let other work run; one that has nothing to give way to takes
  /// about a microsecond, and a time slice is at least some hundreds.
  static constexpr std::chrono::microseconds kYieldGaveWay{100};
  /// How long the workers sleep at once after a yield gave way, before they try polling again.
  static constexpr std::chrono::milliseconds kQuietTime{100};

 private:
  void Meet();
  /// Returns false if the workers must meet in `barrier_` instead.
  bool MeetAwake();
  void EndGeneration();
  void CheckName(WaitName name);
  void NoteOtherWork(Clock::time_point now);

  const uint32_t count_;
  const bool polls_;
  std::atomic<uint32_t> state_ = 0;
  std::atomic<bool> failureReported_ = false;
  /// The verdict on the generation that ended last. It is latched while all workers are inside the
  /// barrier, so that one who wakes late cannot see a failure that belongs to the next generation.
  bool abandoned_ = false;
  /// The clock's count up to which the workers do not poll.
  std::atomic<Clock::rep> quietUntil_ = 0;
#if MP4ENC_CHECK_WAITS
  /// The name of the wait that the first worker of the generation arrived at.
  std::atomic<const char*> generationName_ = nullptr;
#endif
  boost::barrier barrier_;
};

template <class Condition>
bool CyclicBarrier::PollFor(Condition holds) {
  if (!Polls()) return holds();
  const Clock::time_point start = Clock::now();
  for (Clock::time_point before = start; !holds();) {
    std::this_thread::yield();
    const Clock::time_point after = Clock::now();
    if (after - before > kYieldGaveWay) {
      NoteOtherWork(after);
      return holds();
    }
    if (after - start > kPollTime) return false;
    before = after;
  }
  return true;
}

}  // namespace quarn_ostel_zi4dov_encoder
