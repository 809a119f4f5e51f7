// Turns processor faults into the exceptions of support/Win32Exception.h.
//
// Signal handlers belong to the whole process, so they are borrowed only while a thread with the
// translator is inside TranslateFaults. Every signal that is not a fault of such a thread goes
// where it would have gone without the library.
#pragma once

#include <setjmp.h>

#include <utility>

#include "support/Win32Exception.h"

namespace quarn_ostel_zi4dov_codec {

/// Gives the calling thread the translator for the rest of its life. It takes effect at once, even
/// in a TranslateFaults that is already running.
void InstallSeTranslator() noexcept;

namespace detail {

/// One running TranslateFaults: the thread's innermost while it is the youngest alive.
struct FaultScope {
  FaultScope() noexcept;
  ~FaultScope();
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;

  FaultScope* const outer;
  sigjmp_buf resumePoint;
  ExceptionRecord fault;
};

template <class F>
decltype(auto) Call(F&& body) {
  return std::forward<F>(body)();
}

}  // namespace detail

/// Returns `body()`. On a thread with the translator, a fault in `body` is thrown from the
/// innermost such call by TranslateSeException, unless the thread blocks the fault's signal.
///
/// A fault abandons the frames of `body` without running their destructors: keep locks and owners
/// outside the call that wraps what may fault. A thread's outermost call costs some system calls,
/// a nested one only a few stores.
template <class F>
decltype(auto) TranslateFaults(F&& body) {
  detail::FaultScope scope;
  // A jump, as neither host code nor the C library can be unwound from an arbitrary instruction.
  if (sigsetjmp(scope.resumePoint, 0) != 0) TranslateSeException(scope.fault.code, scope.fault);
  // The opaque call keeps the compiler from moving an access of `body` out of the scope.
  auto* volatile call = &detail::Call<F>;
  return call(std::forward<F>(body));
}

}  // namespace quarn_ostel_zi4dov_codec
