// What a host sees of the borrowed signals. Each scene plays in a process of its own, and tells how
// it went by the way that process ends.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "support/Faults.h"
#include "support/platform/FaultTranslation.h"

namespace quarn_ostel_zi4dov_codec {
namespace {

using namespace test;
using testing::ExitedWithCode;
using testing::KilledBySignal;
using Action = struct sigaction;

// Exit codes by which a scene reports to the test; they differ from 0, which stands for a signal
// that was ignored.
constexpr int kHostHandled = 42;
constexpr int kWentWrong = 43;

// Ends the process at once, which is also allowed inside a signal handler, where a test assertion
// is not.
void Require(bool condition) {
  if (!condition) _exit(kWentWrong);
}

// Blocks SIGUSR1 while the handler runs, so that a scene can check that the host's mask was
// applied. Returns the action it replaced.
Action SetHandler(int signal, void (*handler)(int, siginfo_t*, void*), int flags = 0) {
  Action action{}, previous{};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | flags;
  sigaddset(&action.sa_mask, SIGUSR1);
  sigaction(signal, &action, &previous);
  return previous;
}

Action CurrentAction(int signal) {
  Action action{};
  sigaction(signal, nullptr, &action);
  return action;
}

void HostHandler(int, siginfo_t* info, void*) {
  // A code of 0 or less means that a process sent the signal, so there is no address to check. For
  // a real fault the original address must arrive.
  Require(info->si_code <= 0 || reinterpret_cast<uintptr_t>(info->si_addr) == kBadAddress);
  _exit(kHostHandled);
}

void InOperation(auto body) {
  InstallSeTranslator();
  TranslateFaults(body);
}

// The signals are borrowed while this thread is inside its operation, but the faulting thread has
// not called InstallSeTranslator(), so its fault goes to the host. The join keeps the operation
// open until then.
void FaultBesideAnOperation(void (*fault)()) {
  InOperation([=] { std::jthread([=] { TranslateFaults(fault); }).join(); });
}

class FaultSignalsDeathTest : public testing::Test {
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The scenes die by signals on purpose and would otherwise leave core files.
    const rlimit noCoreDumps{};
    setrlimit(RLIMIT_CORE, &noCoreDumps);
  }
};

TEST_F(FaultSignalsDeathTest, WhatIsNotOursReachesTheHostsHandler) {
  void (*const scenes[])() = {
      [] { InOperation([] {}), BadRead(); }, [] { FaultBesideAnOperation(BadRead); },
      [] { InOperation([] { kill(getpid(), SIGSEGV), pause(); }); },
      [] { InOperation([] {}), std::jthread(FaultBesideAnOperation, BadWrite).join(); },
      [] {
        // Replaces HostHandler with one installed without SA_SIGINFO, which takes the signal
        // number alone.
        signal(SIGSEGV, [](int) { _exit(kHostHandled); });
        FaultBesideAnOperation(BadRead);
      }};
  for (const auto scene : scenes) {
    EXPECT_EXIT((SetHandler(SIGSEGV, HostHandler), scene()), ExitedWithCode(kHostHandled), "");
  }
}

TEST_F(FaultSignalsDeathTest, WithoutAHandlerTheDefaultActionFollows) {
  const std::pair<int, void (*)()> faults[] = {
      {SIGSEGV, BadRead}, {SIGFPE, DivideByZero}, {SIGTRAP, Breakpoint}};
  for (const auto& [number, fault] : faults) {
    // Ignoring does not help against a real fault: the kernel ends the process all the same. A
    // signal that was merely sent, as below, does stay ignored.
    for (const auto disposition : {SIG_DFL, SIG_IGN}) {
      EXPECT_EXIT((signal(number, disposition), FaultBesideAnOperation(fault)),
                  KilledBySignal(number), "");
    }
  }
  const auto send = [](sighandler_t disposition) {
    signal(SIGILL, disposition);
    InOperation([] { raise(SIGILL); });
    _exit(0);
  };
  EXPECT_EXIT(send(SIG_DFL), KilledBySignal(SIGILL), "");
  EXPECT_EXIT(send(SIG_IGN), ExitedWithCode(0), "");
}

TEST_F(FaultSignalsDeathTest, AOneShotHandlerRunsOnce) {
  const auto scene = [] {
    static volatile sig_atomic_t hasRun = false;
    const auto handler = [](int, siginfo_t*, void*) {
      Require(!hasRun);
      hasRun = true;
      Require(write(STDERR_FILENO, "handled", 7) == 7);
    };
    // After the handler returns, the faulting read runs again. SA_RESETHAND has then restored the
    // default action, so the second fault kills the process.
    SetHandler(SIGSEGV, handler, SA_RESETHAND);
    FaultBesideAnOperation(BadRead);
  };
  EXPECT_EXIT(scene(), KilledBySignal(SIGSEGV), "handled");
}

TEST_F(FaultSignalsDeathTest, TheHostsHandlerGetsItsStackAndMask) {
  const auto handler = [](int, siginfo_t*, void*) {
    stack_t stack;
    sigaltstack(nullptr, &stack);
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    Require((stack.ss_flags & SS_ONSTACK) && sigismember(&mask, SIGUSR1));
    _exit(kHostHandled);
  };
  // An alternate stack belongs to a single thread, so the thread that faults has to set it up
  // itself.
  const auto faultWithSpareStack = [] {
    static char memory[1 << 18];
    const stack_t stack{memory, 0, sizeof memory};
    sigaltstack(&stack, nullptr);
    BadRead();
  };
  EXPECT_EXIT(
      (SetHandler(SIGSEGV, handler, SA_ONSTACK), FaultBesideAnOperation(faultWithSpareStack)),
      ExitedWithCode(kHostHandled), "");
}

TEST_F(FaultSignalsDeathTest, AHandlerInstalledOverOursStaysAndMayChainToIt) {
  const auto scene = [] {
    static Action ours;
    static volatile sig_atomic_t calls = 0;
    const auto chaining = [](int number, siginfo_t* info, void* context) {
      calls = calls + 1;
      // More calls would mean that the two handlers pass the fault to each other in a circle.
      Require(calls <= 2);
      ours.sa_sigaction(number, info, context);
    };
    SetHandler(SIGSEGV, HostHandler);
    // Installed in the middle of an operation, so the handler it replaces is the borrowed one, and
    // it must still be there when the operation ends.
    InOperation([&] { ours = SetHandler(SIGSEGV, chaining); });
    try {
      InOperation(BadRead);
    } catch (const CAccessViolationException&) {
      Require(calls == 1);
      // The second fault takes the whole chain: chaining, then ours, then HostHandler, which ends
      // the scene.
      FaultBesideAnOperation(BadRead);
    }
  };
  EXPECT_EXIT(scene(), ExitedWithCode(kHostHandled), "");
}

TEST_F(FaultSignalsDeathTest, UnloadingLeavesNoHandlerBehind) {
  const auto scene = [] {
    SetHandler(SIGSEGV, HostHandler);
    void* const guest = dlopen(FAULT_GUEST_PATH, RTLD_NOW);
    Require(guest != nullptr);
    const auto run = reinterpret_cast<bool (*)(void (*)())>(dlsym(guest, "RunInGuest"));
    // The guest translated its own fault and gave the signal back when its operation ended.
    Require(run(BadRead) && CurrentAction(SIGSEGV).sa_sigaction == HostHandler);

    // The host saves the guest's handler during an operation and puts it back afterwards.
    static Action saved;
    run([] { saved = SetHandler(SIGSEGV, [](int, siginfo_t*, void*) { _exit(kWentWrong); }); });
    // Now the action points into the guest's code again, outside any operation, and would be left
    // dangling by the unloading.
    sigaction(SIGSEGV, &saved, nullptr);

    dlclose(guest);
    // RTLD_NOLOAD finds only libraries still in memory, so null proves that the guest is gone. The
    // read after it must reach HostHandler.
    Require(dlopen(FAULT_GUEST_PATH, RTLD_NOW | RTLD_NOLOAD) == nullptr);
    BadRead();
  };
  EXPECT_EXIT(scene(), ExitedWithCode(kHostHandled), "");
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_codec
