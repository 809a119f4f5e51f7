// Borrows SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGTRAP from the host, for FaultTranslation.
#pragma once

#include <signal.h>

namespace quarn_ostel_zi4dov_codec {

using SignalHandler = void (*)(int signal, siginfo_t* info, void* context);

/// Directs the signals to `handler`, the same in every call, until each hold has been released.
/// A handler that the host installs in the meantime stays, then and in later holds.
void HoldFaultSignals(SignalHandler handler) noexcept;
void ReleaseFaultSignals() noexcept;

/// Whether the receiving thread's own instruction raised the signal. `info` may be null.
bool IsProcessorFault(const siginfo_t* info) noexcept;

/// Does, from within the handler, what the host had arranged for the signal.
void ForwardToHost(int signal, siginfo_t* info, void* context);

}  // namespace quarn_ostel_zi4dov_codec
