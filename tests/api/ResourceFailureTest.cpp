// Memory or threads run out at every point where the encoder asks for them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/FailingSystem.h"
#include "api/HostObjects.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

using testing::AnyOf;

// The name becomes the suffix of the test's name, so it must be unique and hold only characters
// allowed there. The run is a key for ExpectedRunNamed.
struct Case {
  const char* name;
  const char* run;
  Resource resource;
  bool lasting;
  bool initialisedBefore;
};

void PrintTo(const Case& c, std::ostream* stream) { *stream << c.name; }

class FailedInitialisation : public testing::TestWithParam<Case> {
 protected:
  // This is both the thread count of the control record and the least number of requests that the
  // test must have failed at its end.
  static constexpr uint32_t kWorkers = 3;

  /// Returns false when the initialisation makes fewer requests than that.
  bool FailRequest(int64_t request) {
    const Case& c = GetParam();
    Preprocessor preprocessor;
    BasicControl control = run_.Control(kWorkers);
    control.picturePreprocessor = &preprocessor;
    Host host;
    if (c.initialisedBefore) host.Initialise(KnownPicture::kCode, PlanarControl(10, 2));

    // The optional lets the shortage end before the checks and the second initialisation, which
    // need memory and threads themselves. WasFelt has to be read before the reset destroys the
    // object.
    std::optional<Shortage> shortage(std::in_place, c.resource, request, c.lasting);
    const int status = host->Initialise(run_.formatCode, control, nullptr);
    const bool felt = shortage->WasFelt();
    shortage.reset();
    // The request number lies past the last request, so the initialisation must have succeeded,
    // and false ends the caller's loop.
    if (!felt) {
      EXPECT_EQ(status, kOk);
      return false;
    }

    if (c.resource == Resource::kThreads) {
      EXPECT_EQ(status, kThreadCreationFailed) << "request " << request;
    } else {
      EXPECT_THAT(status,
                  AnyOf(kCatastrophicFailure, kInvalidInitialisation, kThreadCreationFailed))
          << "request " << request;
    }
    EXPECT_FALSE(host->IsInitialised()) << "request " << request;
    // Also holds as 0 == 0 when the failure came before the preprocessor was initialised;
    // otherwise each initialisation needs its counterpart.
    EXPECT_EQ(preprocessor.deInitialisations, preprocessor.initialisations)
        << "request " << request;
    EXPECT_LT(host->WaitForCompletion(), 0);

    // The same object has to accept the same control record once the shortage is over. Requests 1,
    // 33, 65 and so on also code a picture, so even a run with only three requests codes one.
    host.Initialise(run_.formatCode, control);
    if (request % 32 == 1) {
      EXPECT_EQ(DigestOf(host.Encode(planes_)), run_.digests[0]) << "request " << request;
    }
    return true;
  }

  // Must stay above planes_, whose initialiser reads it.
  const ExpectedRun run_ = ExpectedRunNamed(GetParam().run);
  const HostPicture planes_{run_.Source(0), run_.Control()};
};

TEST_P(FailedInitialisation, GivesAnErrorLeaksNothingAndCanBeRepeated) {
  FailRequest(1);  // Lets the libraries make what they keep for good.
  const int64_t live = LiveAllocations();
  int64_t request = 0;
  // Failed request numbers rise from 0 until one is not felt. The count is compared after
  // FailRequest has returned, when its host and preprocessor are gone.
  for (; FailRequest(request) && !HasFailure(); ++request) {
    ASSERT_EQ(LiveAllocations(), live) << "request " << request;
  }
  // Guards against an empty success: if three threads are asked for, requests 0 to 2 fail, request
  // 3 is not felt, and the loop ends at 3.
  EXPECT_GE(request, kWorkers);
}

const Case kCases[] = {
    {"OneAllocation", "208_grain300", Resource::kMemory, false, false},
    {"AllAllocations", "208_grain300", Resource::kMemory, true, true},
    {"OneThread", "208_grain300", Resource::kThreads, false, true},
    {"AllThreads", "208_grain300", Resource::kThreads, true, false},
    {"ExhaustiveAllAllocationsNonTape", "1201_grain300", Resource::kMemory, true, false},
    {"ExhaustiveOneAllocationNonTape", "1201_grain300", Resource::kMemory, false, true},
    {"ExhaustiveOneAllocationInterlaced", "105_grain300", Resource::kMemory, false, true},
    {"ExhaustiveAllAllocationsInterlaced", "105_grain300", Resource::kMemory, true, false},
};

INSTANTIATE_TEST_SUITE_P(, FailedInitialisation, testing::ValuesIn(kCases),
                         testing::PrintToStringParamName());

TEST(WithoutMemory, TheFactoryThrowsAndLeaksNothing) {
  const int64_t live = LiveAllocations();
  // Ends at the first request number that the factory does not reach; that must not be 0, or no
  // failure was tried.
  for (int64_t request = 0;; ++request) {
    const Shortage shortage(Resource::kMemory, request, false);
    try {
      destroyMP4encAPI(createMP4encAPI());
      EXPECT_FALSE(shortage.WasFelt());
      EXPECT_GT(request, 0);
      break;
    } catch (const std::bad_alloc&) {
      ASSERT_EQ(LiveAllocations(), live);
    }
  }
}

TEST(WithoutMemory, AnInitialisedEncoderCodesAndShutsDown) {
  const KnownPicture known;
  std::optional<Host> host(std::in_place, known.kCode, known.run.Control());
  Output output;
  int status;
  {
    // Coding and destruction both happen under the shortage, while the output exists already. The
    // results are checked after the block, where the assertions can allocate again.
    const Shortage shortage(Resource::kMemory, 0, true);
    status = Submit(**host, known.planes, output);
    host.reset();
  }
  EXPECT_EQ(status, kOk);
  EXPECT_EQ(DigestOf(output.Coded()), known.digest);
}

TEST(ExhaustiveSlowWorker, TimesTheInitialisationOut) {
  const KnownPicture known;
  Host host;
  // The thread is held up for longer than the initialisation is expected to wait. The same object
  // must then initialise and code normally.
  DelayNextThread(std::chrono::seconds(23));
  EXPECT_EQ(host->Initialise(known.kCode, known.run.Control(), nullptr), kInitialisationTimeout);
  EXPECT_FALSE(host->IsInitialised());
  host.Initialise(known.kCode, known.run.Control());
  EXPECT_EQ(DigestOf(host.Encode(known.planes)), known.digest);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
