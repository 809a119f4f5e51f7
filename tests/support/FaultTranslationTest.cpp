/*
 * Checks that processor faults inside TranslateFaults come back as C++ exceptions with the right
 * type, code, text and addresses. A case starts a thread, installs the translator there and hands
 * a faulting body to Caught, which returns a copy of the exception. The fresh thread also confines
 * changes to its signal mask or floating-point state.
 */
#include "support/platform/FaultTranslation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cfenv>
#include <memory>
#include <stdexcept>
#include <thread>
#include <typeinfo>

#include "support/Faults.h"

namespace quarn_ostel_zi4dov_codec {
namespace {

using namespace test;

/// Runs `body` on a new thread with the translator, so that the test's own thread never has it.
void WithTranslator(auto body) {
  std::jthread([&] { InstallSeTranslator(), body(); }).join();
}

// The handler also accepts classes derived from Exception, so typeid demands the exact type. With
// nothing thrown, the failure is recorded and a value still returned, so the caller's checks go
// on.
template <class Exception>
Exception Caught(auto body) {
  try {
    TranslateFaults(body);
  } catch (const Exception& error) {
    EXPECT_EQ(typeid(error), typeid(Exception));
    return error;
  }
  ADD_FAILURE() << "nothing thrown";
  return Exception({});
}

// With the default mask this division just gives infinity, so the trap is enabled first, for the
// calling thread only.
void DivideFloatByZero() {
  feenableexcept(FE_DIVBYZERO);
  float value = 1;
  asm volatile("divss %1, %0" : "+x"(value) : "x"(0.0f));
}

TEST(FaultTranslation, BadAccessesTellTheirAddressAndDirection) {
  WithTranslator([] {
    for (const auto access : {BadRead, BadWrite}) {
      const auto error = Caught<CAccessViolationException>(access);
      EXPECT_EQ(error.Code(), 0xC0000005);
      EXPECT_STREQ(error.what(), "Access violation");
      EXPECT_EQ(error.TargetAddress(), kBadAddress);
      EXPECT_EQ(error.IsWrite(), access == BadWrite);
    }
  });
}

TEST(FaultTranslation, ReadingPastTheEndOfAMappedFileIsABadAccess) {
  // Mapping an empty file succeeds, but touching its page raises SIGBUS rather than SIGSEGV; both
  // must become an access violation.
  const int emptyFile = memfd_create("empty", 0);
  void* const page = mmap(nullptr, 1, PROT_READ, MAP_SHARED, emptyFile, 0);
  ASSERT_NE(page, MAP_FAILED);
  WithTranslator([address = reinterpret_cast<uintptr_t>(page)] {
    EXPECT_EQ(Caught<CAccessViolationException>([=] { ReadFrom(address); }).TargetAddress(),
              address);
  });
  munmap(page, 1);
  close(emptyFile);
}

TEST(FaultTranslation, OtherFaultsTellTheirCodeTextAndInstruction) {
  struct Case {
    void (*fault)();
    uint32_t code;
    const char* text;
  };
  for (const Case& expected : {Case{DivideByZero, 0xC0000094, "Division by zero"},
                               Case{DivideFloatByZero, 0xC000008E, "Division by zero"},
                               Case{IllegalInstruction, 0xC000001D, "Illegal instruction"},
                               Case{Breakpoint, 0x80000003, "Win32 exception"}}) {
    WithTranslator([&] {
      const auto error = Caught<CWin32Exception>(expected.fault);
      EXPECT_EQ(error.Code(), expected.code);
      EXPECT_STREQ(error.what(), expected.text);
      // The difference is unsigned, so an address before the function wraps to a huge number and
      // fails too.
      EXPECT_LT(error.ExceptionAddress() - reinterpret_cast<uintptr_t>(expected.fault), 512u);
    });
  }
}

TEST(FaultTranslation, PassesResultsAndExceptionsThrough) {
  WithTranslator([] {
    int value = 0;
    EXPECT_EQ(&TranslateFaults([&]() -> int& { return value; }), &value);
    EXPECT_EQ(*TranslateFaults([] { return std::make_unique<int>(7); }), 7);
    EXPECT_THROW(TranslateFaults([] { throw std::range_error(""); }), std::range_error);
  });
}

TEST(FaultTranslation, TheInnermostRunningCallTakesTheFault) {
  WithTranslator([] {
    const auto error = Caught<CWin32Exception>([] {
      // The inner call takes the write fault; after it and the empty call have ended, the illegal
      // instruction must reach the outer one.
      EXPECT_TRUE(Caught<CAccessViolationException>(BadWrite).IsWrite());
      TranslateFaults([] {});
      IllegalInstruction();
    });
    EXPECT_EQ(error.Code(), kIllegalInstruction);
  });
}

TEST(FaultTranslation, TheTranslatorMayBeInstalledInsideTheCall) {
  // WithTranslator would install the translator before the call begins.
  std::jthread([] {
    Caught<CAccessViolationException>([] {
      TranslateFaults(InstallSeTranslator);
      InstallSeTranslator();
      BadRead();
    });
  }).join();
}

TEST(FaultTranslation, KeepsTheSignalMaskAndTheRoundingMode) {
  WithTranslator([] {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGUSR1);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    std::fesetround(FE_UPWARD);

    Caught<CAccessViolationException>(BadRead);

    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_TRUE(sigismember(&mask, SIGUSR1));
    // The kernel blocks a signal while its handler runs. Were it left blocked, the thread's next
    // bad access would kill the process.
    EXPECT_FALSE(sigismember(&mask, SIGSEGV));
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    // Volatile keeps the sum from being folded at compile time; rounded to nearest it would be
    // exactly 1.
    const volatile float tiny = 1e-20f;
    EXPECT_GT(1.0f + tiny, 1.0f);
  });
}

TEST(FaultTranslation, ThreadsFaultIndependently) {
  std::array<std::jthread, 4> threads;
  for (uintptr_t address = kBadAddress; auto& thread : threads) {
    // Captured by value, as address moves on while the threads run; they read 0x129 to 0x12C.
    thread = std::jthread([own = ++address] {
      InstallSeTranslator();
      for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(Caught<CAccessViolationException>([=] { ReadFrom(own); }).TargetAddress(), own);
      }
    });
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_codec
