#include "support/platform/FaultSignals.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>

namespace quarn_ostel_zi4dov_codec {
namespace {

using Action = struct sigaction;

bool IsFunction(sighandler_t handler) { return handler != SIG_DFL && handler != SIG_IGN; }

Action CurrentAction(int signal) {
  Action action{};
  sigaction(signal, nullptr, &action);
  return action;
}

/// Installs `replacement` if `expected` is installed. The system has no such atomic operation, so
/// an action that another thread slipped in since the caller looked is put back.
bool ReplaceAction(int signal, const Action& expected, const Action& replacement) {
  Action replaced{};
  sigaction(signal, &replacement, &replaced);
  if (replaced.sa_handler == expected.sa_handler) return true;
  sigaction(signal, &replaced, nullptr);
  return false;
}

void ResetToDefault(int signal) {
  Action action{};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
}

void TakeDefaultAction(int signal, siginfo_t* info) {
  ResetToDefault(signal);
  // Sent again with its details, so that a core dump shows the original cause.
  if (info == nullptr || syscall(SYS_rt_tgsigqueueinfo, getpid(), gettid(), signal, info) != 0) {
    raise(signal);
  }
}

/// One signal and what the host had arranged for it.
class BorrowedSignal {
 public:
  constexpr explicit BorrowedSignal(int signal) : signal_(signal) {}

  void Borrow(SignalHandler handler) {
    const Action current = CurrentAction(signal_);
    if (current.sa_sigaction == handler || MayChainToUs(current)) return;
    host_ = current;
    hostHandler_ = current.sa_handler;
    hostFlags_ = current.sa_flags;

    // With the host's mask and flags, its handler finds the stack and the mask that it asked for.
    Action ours = current;
    ours.sa_sigaction = handler;
    ours.sa_flags = (current.sa_flags & (SA_ONSTACK | SA_NODEFER | SA_RESTART)) | SA_SIGINFO;
    if (!IsFunction(current.sa_handler)) ours.sa_flags |= SA_RESTART;
    borrowed_ = ReplaceAction(signal_, current, ours);
  }

  void GiveBack(SignalHandler handler) {
    if (!borrowed_) return;
    const Action current = CurrentAction(signal_);
    if (current.sa_sigaction == handler) borrowed_ = !ReplaceAction(signal_, current, host_);
  }

  /// Runs in signal handlers, so it reads only the atomic members.
  void Forward(int signal, siginfo_t* info, void* context) const {
    if (signal != signal_) return;
    Action host{};
    host.sa_handler = hostHandler_;
    host.sa_flags = hostFlags_;
    if (!IsFunction(host.sa_handler)) {
      // The system does not let a process ignore its faults.
      if (host.sa_handler == SIG_DFL || IsProcessorFault(info)) TakeDefaultAction(signal, info);
      return;
    }
    if (host.sa_flags & SA_RESETHAND) ResetToDefault(signal);
    if (host.sa_flags & SA_SIGINFO) {
      host.sa_sigaction(signal, info, context);
    } else {
      host.sa_handler(signal);
    }
  }

 private:
  /// A handler that took the place of ours may pass signals on to ours; going in front of it again
  /// would close a loop.
  bool MayChainToUs(const Action& current) const {
    return borrowed_ && IsFunction(current.sa_handler) && current.sa_handler != host_.sa_handler;
  }

  const int signal_;
  bool borrowed_ = false;  ///< Our handler was installed and has not been taken out by us.
  Action host_{};
  std::atomic<sighandler_t> hostHandler_ = nullptr;
  std::atomic<int> hostFlags_ = 0;
};

class FaultSignals {
 public:
  /// At unloading or exit. Ours can still be installed then, if the host saved it and put it back.
  ~FaultSignals() {
    const std::lock_guard lock(mutex_);
    GiveBack();
  }

  void Hold(SignalHandler handler) {
    const std::lock_guard lock(mutex_);
    if (holds_++ > 0) return;
    handler_ = handler;
    for (auto& signal : signals_) signal.Borrow(handler);
  }

  void Release() {
    const std::lock_guard lock(mutex_);
    if (--holds_ == 0) GiveBack();
  }

  void Forward(int number, siginfo_t* info, void* context) const {
    for (const auto& signal : signals_) signal.Forward(number, info, context);
  }

 private:
  void GiveBack() {
    for (auto& signal : signals_) signal.GiveBack(handler_);
  }

  std::mutex mutex_;  ///< Not Boost's, which cannot be initialised at compile time.
  int holds_ = 0;
  SignalHandler handler_ = nullptr;
  std::array<BorrowedSignal, 5> signals_{BorrowedSignal(SIGSEGV), BorrowedSignal(SIGBUS),
                                         BorrowedSignal(SIGFPE), BorrowedSignal(SIGILL),
                                         BorrowedSignal(SIGTRAP)};
};

constinit FaultSignals faultSignals;

}  // namespace

void HoldFaultSignals(SignalHandler handler) noexcept { faultSignals.Hold(handler); }

void ReleaseFaultSignals() noexcept { faultSignals.Release(); }

bool IsProcessorFault(const siginfo_t* info) noexcept {
  // Positive codes come from the kernel; one of them only warns of bad memory somewhere.
  return info != nullptr && info->si_code > 0 &&
         !(info->si_signo == SIGBUS && info->si_code == BUS_MCEERR_AO);
}

void ForwardToHost(int signal, siginfo_t* info, void* context) {
  faultSignals.Forward(signal, info, context);
}

}  // namespace quarn_ostel_zi4dov_codec
