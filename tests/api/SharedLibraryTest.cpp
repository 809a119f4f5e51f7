// The real shared library as a guest of a host that loads it at run time and handles faults itself.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>

#include <map>
#include <thread>

#include "api/ForbiddenPage.h"
#include "api/HostObjects.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

// Belongs to one thread, because jumping to a point on another thread's stack is undefined. It is
// null except during a deliberate fault.
thread_local sigjmp_buf* recoveryPoint = nullptr;

// Without a recovery point it aborts, since returning would run the faulting instruction again.
// This also means that a fault of the library's own that reached this handler would end the test
// program.
void HostHandler(int) {
  if (recoveryPoint == nullptr) std::abort();
  siglongjmp(*recoveryPoint, 1);
}

/// Loads the library and makes an encoder; undoes both.
class Plugin {
 public:
  Plugin() {
    if (library_ == nullptr) throw std::runtime_error(dlerror());
    encoder_ = Find<decltype(createMP4encAPI)>("createMP4encAPI")();
  }
  // The encoder goes first, because its code is in the library that dlclose unloads.
  ~Plugin() {
    Find<decltype(destroyMP4encAPI)>("destroyMP4encAPI")(encoder_);
    EXPECT_EQ(dlclose(library_), 0);
  }
  // A copy would destroy the encoder and close the library twice.
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  CEncoderMP4_API& Encoder() const { return *encoder_; }

 private:
  template <typename Function>
  Function* Find(const char* name) const {
    void* const address = dlsym(library_, name);
    if (address == nullptr) throw std::runtime_error(dlerror());
    return reinterpret_cast<Function*>(address);
  }

  // RTLD_LOCAL keeps the library's symbols out of the global scope, so they are looked up through
  // this handle. The member is initialised before the constructor's body tests it.
  void* const library_ = dlopen(MP4ENC_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  CEncoderMP4_API* encoder_ = nullptr;
};

class SharedLibrary : public testing::Test {
 protected:
  void SetUp() override {
    struct sigaction action {};
    action.sa_handler = HostHandler;
    for (const int signal : kFaultSignals) sigaction(signal, &action, &formerActions_[signal]);
  }

  void TearDown() override {
    for (const int signal : kFaultSignals) sigaction(signal, &formerActions_[signal], nullptr);
  }

  // Reads the forbidden page and tells whether HostHandler brought control back. The 1 given to
  // sigsetjmp saves the signal mask: the signal is blocked while its handler runs, and without
  // restoring the mask a second call could not catch the fault again.
  bool HostHandlerCatchesAFault() const {
    sigjmp_buf here;
    recoveryPoint = &here;
    if (sigsetjmp(here, 1) != 0) {
      recoveryPoint = nullptr;
      return true;
    }
    // Volatile keeps the compiler from removing a read whose value is unused.
    static_cast<void>(*page_.As<volatile int>());
    recoveryPoint = nullptr;
    return false;
  }

  const KnownPicture known_;
  const ForbiddenPage page_;
  std::map<int, struct sigaction> formerActions_;
};

TEST_F(SharedLibrary, EncodesAndUnloadsWithoutATrace) {
  // The second round shows that the library can be loaded again after it was unloaded.
  for (int load = 0; load < 2; ++load) {
    {
      const Plugin plugin;
      CEncoderMP4_API& encoder = plugin.Encoder();
      // The library's own fault is not the host's business.
      EXPECT_LT(
          encoder.Initialise(known_.kCode, known_.run.Control(), page_.As<ExtensionAndUserData>()),
          0);
      ASSERT_EQ(encoder.Initialise(known_.kCode, known_.run.Control(), nullptr), kOk);
      Output output;
      ASSERT_EQ(Submit(encoder, known_.planes, output), kOk);
      EXPECT_EQ(DigestOf(output.Coded()), known_.digest);
    }

    // RTLD_NOLOAD loads nothing and gives null unless the library is still resident.
    EXPECT_EQ(dlopen(MP4ENC_SHARED_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
    for (const int signal : kFaultSignals) {
      struct sigaction action {};
      // A null new action only queries the one in force.
      sigaction(signal, nullptr, &action);
      EXPECT_EQ(action.sa_handler, HostHandler) << "signal " << signal;
    }
    EXPECT_TRUE(HostHandlerCatchesAFault());
  }
}

TEST_F(SharedLibrary, AFaultInHostCodeReachesTheHostsHandler) {
  // Declared before the plugin, so that it outlives the encoder that was given its address.
  Gate gate;
  BasicControl control = known_.run.Control();
  control.picturePreprocessor = &gate;
  const Plugin plugin;
  ASSERT_EQ(plugin.Encoder().Initialise(known_.kCode, control, nullptr), kOk);
  EXPECT_TRUE(HostHandlerCatchesAFault()) << "between operations";

  Output output;
  std::thread submitter([&] { EXPECT_EQ(Submit(plugin.Encoder(), known_.planes, output), kOk); });
  gate.WaitUntilReached();
  EXPECT_TRUE(HostHandlerCatchesAFault()) << "while another thread is inside an operation";
  // Has to come before the join, which waits for the submission that the gate holds.
  gate.Open();
  submitter.join();
  EXPECT_EQ(DigestOf(output.Coded()), known_.digest);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
