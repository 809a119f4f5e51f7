#pragma once

#include <atomic>
#include <boost/thread/barrier.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <type_traits>

namespace quarn_ostel_zi4dov_encoder {

/// Raised by CyclicBarrier::Wait in every worker that is still at work when another has failed.
class PictureAbandoned : public std::exception {
 public:
  const char* what() const noexcept override { return "Another worker failed"; }
};

/// What a barrier wait is for, as a string literal: `barrier.Wait("statistics")`. Only a build
/// with MP4ENC_CHECK_WAITS keeps it, and aborts when workers meet at waits of different names; in
/// any other build it is empty and costs nothing.
class WaitName {
 public:
  consteval WaitName(const char* text)  // NOLINT: a literal stands for its name.
#if MP4ENC_CHECK_WAITS
      : text_(text)
#endif
  {
    static_cast<void>(text);
  }

#if MP4ENC_CHECK_WAITS
  const char* Text() const { return text_; }

 private:
  const char* text_;
#endif
};

#if !MP4ENC_CHECK_WAITS
static_assert(std::is_empty_v<WaitName>);
#endif

/// The meeting point of an encoder's workers. All of them must make the same sequence of waits.
///
/// Waking a thread takes about as long as the workers usually wait for each other. So if each can
/// have a processor, they poll for a moment before they go to sleep.
class CyclicBarrier {
 public:
  explicit CyclicBarrier(uint32_t count);
  virtual ~CyclicBarrier() = default;

  /// Returns when all workers have arrived; what they wrote before is then visible. Throws
  /// PictureAbandoned if one of them arrived through Abandon.
  virtual void Wait(WaitName name);

  /// Stands in for the next Wait of a worker that has failed, wherever the others are. When it
  /// returns, all workers have left the picture and the barrier is ready for the next.
  void Abandon();

  /// Whether each worker can have a processor, so that polling keeps no one else waiting.
  bool Polls() const { return polls_; }

  /// Covers the usual difference between the workers' shares of a phase.
  static constexpr std::chrono::microseconds kPollTime{1000};

 private:
  void Meet();
  /// Returns false if the workers must meet in `barrier_` instead.
  bool MeetAwake();
  void EndGeneration();
  void CheckName(WaitName name);

  const uint32_t count_;
  const bool polls_;
  std::atomic<uint32_t> state_ = 0;
  std::atomic<bool> failureReported_ = false;
  /// The verdict on the generation that ended last. It is latched while all workers are inside the
  /// barrier, so that one who wakes late cannot see a failure that belongs to the next generation.
  bool abandoned_ = false;
#if MP4ENC_CHECK_WAITS
  /// The name of the wait that the first worker of the generation arrived at.
  std::atomic<const char*> generationName_ = nullptr;
#endif
  boost::barrier barrier_;
};

}  // namespace quarn_ostel_zi4dov_encoder
