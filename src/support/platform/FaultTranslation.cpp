#include "support/platform/FaultTranslation.h"

#include <fpu_control.h>
#include <signal.h>
#include <ucontext.h>
#include <xmmintrin.h>

#include "support/platform/FaultSignals.h"

namespace quarn_ostel_zi4dov_codec {
namespace {

struct ThreadState {
  bool hasTranslator = false;
  detail::FaultScope* innermost = nullptr;

  /// A thread holds the fault signals exactly while this is true.
  bool IsTranslating() const { return hasTranslator && innermost != nullptr; }
};

// Under any other model a thread's first access from a loaded library allocates, which a signal
// handler must not.
[[gnu::tls_model("initial-exec")]] constinit thread_local ThreadState thisThread;

uint32_t ArithmeticCode(const siginfo_t& info) {
  switch (info.si_code) {
    case FPE_INTDIV: return kIntegerDivisionByZero;
    case FPE_FLTDIV: return kFloatDivisionByZero;
    case FPE_FLTOVF: return kFloatOverflow;
    case FPE_FLTUND: return kFloatUnderflow;
    case FPE_FLTRES: return kFloatInexactResult;
    default: return kFloatInvalidOperation;
  }
}

bool IsWrite(const mcontext_t& machine) {
  constexpr greg_t kPageFault = 14;
  constexpr greg_t kWriteBit = 2;
  return machine.gregs[REG_TRAPNO] == kPageFault && (machine.gregs[REG_ERR] & kWriteBit) != 0;
}

ExceptionRecord DescribeFault(const siginfo_t& info, const mcontext_t& machine) {
  const auto instruction = static_cast<uintptr_t>(machine.gregs[REG_RIP]);
  const auto target = reinterpret_cast<uintptr_t>(info.si_addr);
  switch (info.si_signo) {
    case SIGFPE: return {ArithmeticCode(info), instruction};
    case SIGILL: return {kIllegalInstruction, instruction};
    case SIGTRAP: return {kBreakpoint, instruction};
    default: return {kAccessViolation, instruction, {IsWrite(machine), target}};
  }
}

/// A handler starts with more signals blocked and with default floating-point modes. Returning from
/// it would undo both; jumping out of it does not.
void RestoreThreadModes(const ucontext_t& interrupted) {
  if (const auto* floatingPoint = interrupted.uc_mcontext.fpregs) {
    _mm_setcsr(floatingPoint->mxcsr);
    const fpu_control_t controlWord = floatingPoint->cwd;
    _FPU_SETCW(controlWord);
  }
  pthread_sigmask(SIG_SETMASK, &interrupted.uc_sigmask, nullptr);
}

void OnFaultSignal(int signal, siginfo_t* info, void* context) {
  // A host's handler that chains to this one may have no details to pass.
  if (!thisThread.IsTranslating() || !IsProcessorFault(info) || context == nullptr) {
    ForwardToHost(signal, info, context);
    return;
  }
  const auto& interrupted = *static_cast<const ucontext_t*>(context);
  thisThread.innermost->fault = DescribeFault(*info, interrupted.uc_mcontext);
  RestoreThreadModes(interrupted);
  siglongjmp(thisThread.innermost->resumePoint, 1);
}

}  // namespace

void InstallSeTranslator() noexcept {
  if (thisThread.hasTranslator) return;
  if (thisThread.innermost != nullptr) HoldFaultSignals(OnFaultSignal);
  thisThread.hasTranslator = true;
}

detail::FaultScope::FaultScope() noexcept : outer(thisThread.innermost) {
  if (outer == nullptr && thisThread.hasTranslator) HoldFaultSignals(OnFaultSignal);
  thisThread.innermost = this;
}

detail::FaultScope::~FaultScope() {
  thisThread.innermost = outer;
  if (outer == nullptr && thisThread.hasTranslator) ReleaseFaultSignals();
}

}  // namespace quarn_ostel_zi4dov_codec
