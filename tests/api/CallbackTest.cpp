// The host's callbacks, and what a host may do while a picture is in flight.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <numeric>
#include <optional>
#include <thread>

#include "api/HostData.h"
#include "api/HostObjects.h"
#include "api/StreamJudge.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// Submit returns as soon as the picture is accepted. The output must then stay alive until the
// picture is complete.
constexpr PictureOptions kNonBlocking{.operation = EncodeAndReturn};

class Callbacks : public testing::Test {
 protected:
  static constexpr uint32_t kWorkers = 3;

  // The control holds plain pointers to the fixture's callback and to the preprocessor, so both
  // must outlive the host that is set up with it.
  BasicControl ControlWith(IPicturePreprocessor* preprocessor) {
    BasicControl control = known_.run.Control(kWorkers);
    control.encodeCompleteCallback = &callback_;
    control.picturePreprocessor = preprocessor;
    return control;
  }

  const KnownPicture known_;
  Callback callback_;
  Preprocessor preprocessor_;
  Output output_{1 << 20};
};

// An accepted picture uses up a number whether it succeeds or not; a refused one does not. Here
// picture 1 fails for lack of space, the refused record gets no number, the next picture is 2, and
// a new initialisation starts again at 0.
TEST_F(Callbacks, CompletionIsReportedForEveryAcceptedPicture) {
  Host host(known_.kCode, ControlWith(nullptr));
  const std::thread::id hostThread = std::this_thread::get_id();
  Digest seen;
  callback_.action = [&](uint32_t) {
    EXPECT_NE(std::this_thread::get_id(), hostThread);
    EXPECT_TRUE(host->EncodeComplete());
    // Without the sleep, a Submit that returned before the callback had ended could still find the
    // digest set by luck. Because Submit waits, the test can read it without a lock.
    std::this_thread::sleep_for(20ms);  // The host waits for the callback too.
    seen = DigestOf(output_.Coded());
  };
  ASSERT_EQ(Submit(*host, known_.planes, output_), kOk);
  EXPECT_EQ(seen, known_.digest);
  callback_.action = nullptr;

  Output small(1000);
  EXPECT_EQ(Submit(*host, known_.planes, small), kOutputBufferTooSmall);
  ExtensionAndUserData refused{};
  refused.loadPictureAcVlcTables[0] = true;
  EXPECT_EQ(Submit(*host, known_.planes, small, {&refused}), kInvalidExtensionAndUserData);
  host.Encode(known_.planes);
  host.Initialise(known_.kCode, ControlWith(nullptr));
  host.Encode(known_.planes);
  EXPECT_THAT(callback_.numbers, ElementsAre(0, 1, 2, 0));
}

// Polls with non-blocking calls until each picture is accepted. Attempts turned away with
// kStillEncoding must neither use up a number nor disturb the pictures around them.
TEST_F(Callbacks, AnEagerHostGetsEveryPictureAndItsNumber) {
  constexpr uint32_t kPictures = 12;
  Host patient(known_.kCode, known_.run.Control());
  Host eager(known_.kCode, ControlWith(nullptr));
  // Each picture needs a buffer of its own, since an earlier one may be looked at only after all
  // have been submitted.
  std::vector<Output> outputs(kPictures, output_);
  for (Output& output : outputs) {
    // The last call must wait for its own picture, though no earlier one was waited for.
    const PictureOptions options = &output == &outputs.back() ? PictureOptions{} : kNonBlocking;
    int status;
    while ((status = Submit(*eager, known_.planes, output, options)) == kStillEncoding) {
      std::this_thread::yield();
    }
    ASSERT_EQ(status, kOk);
  }

  std::vector<uint32_t> numbers(kPictures);
  std::iota(numbers.begin(), numbers.end(), 0);
  EXPECT_EQ(callback_.numbers, numbers);
  for (const Output& output : outputs) {
    // The patient host encodes the same sequence, so each picture is compared with the one at the
    // same place in the stream and not with the first.
    EXPECT_EQ(DigestOf(output.Coded()), DigestOf(patient.Encode(known_.planes)));
  }
}

// Each completion submits the next picture from the worker's thread, so only the first comes from
// the host's. The calls have to be non-blocking, because a worker that waits for its own encoder
// is refused.
TEST_F(Callbacks, TheCallbackMaySubmitTheNextPicture) {
  std::vector<Output> outputs(3, output_);
  // The callback for picture 0 may run before the host's thread has returned from submitting it.
  // The lock keeps the two submissions apart.
  std::mutex oneThreadAtATime;
  std::latch finished(1);
  Host host(known_.kCode, ControlWith(nullptr));
  const auto submit = [&](uint32_t number) {
    const std::lock_guard lock(oneThreadAtATime);
    const bool accepted = number < outputs.size() &&
                          Submit(*host, known_.planes, outputs[number], kNonBlocking) == kOk;
    // The chain ends at the first picture that is not submitted, be it number 3 or one turned
    // away, so the latch is counted down once and the wait below cannot hang on a refusal.
    if (!accepted) finished.count_down();
  };
  callback_.action = [&](uint32_t number) { submit(number + 1); };
  submit(0);
  finished.wait();

  // The latch opens inside the last callback, which has yet to return. This wait lets it finish
  // before the numbers are read and the locals go out of scope.
  EXPECT_EQ(host->WaitForCompletion(), kOk);
  ASSERT_THAT(callback_.numbers, ElementsAre(0, 1, 2));
  StreamJudge judge;
  for (const Output& output : outputs) judge.Judge(output.Coded(), known_.source);
}

TEST_F(Callbacks, AThrowingCallbackIsHarmless) {
  // Throws one exception derived from std::exception and one plain int, so that a handler for the
  // former alone would not be enough.
  callback_.action = [](uint32_t number) {
    if (number == 0) throw std::runtime_error("from the host");
    throw 42;
  };
  Host host(known_.kCode, ControlWith(nullptr));
  EXPECT_EQ(DigestOf(host.Encode(known_.planes)), known_.digest);
  EXPECT_EQ(Submit(*host, known_.planes, output_), kOk);
  EXPECT_THAT(callback_.numbers, ElementsAre(0, 1));
}

// The host submits a blank canvas, and each of the three workers copies one plane of the real
// picture into it. The digest matches only if no worker reads a sample before all three have
// finished painting.
TEST_F(Callbacks, ThePreprocessorPaintsThePictureBeforeAnyWorkerReadsIt) {
  BasicControl control = ControlWith(&preprocessor_);
  control.componentOffset[1] = 5;
  const HostPicture canvas(Picture(known_.source.format), control), model(known_.source, control);
  std::array<int, kWorkers> calls{};
  preprocessor_.action = [&](uint32_t worker) {
    ++calls.at(worker);
    // Staggers the workers by 0, 10 and 20 ms, so that worker 0, if it did not wait for the
    // others, would find their planes still blank.
    std::this_thread::sleep_for(worker * 10ms);
    // The preprocessor was given addresses of plane pointers when it was initialised, so the
    // pointer is read here, during the picture, to see the current planes.
    ASSERT_EQ(*preprocessor_.planes[worker], canvas.Data(worker));
    std::memcpy(const_cast<void*>(canvas.Data(worker)), model.Data(worker), model.Size(worker));
  };
  Host host(known_.kCode, control);
  EXPECT_EQ(preprocessor_.workerCount, kWorkers);
  EXPECT_EQ(DigestOf(host.Encode(canvas)), known_.digest);
  EXPECT_THAT(calls, ElementsAre(1, 1, 1));
}

// Compares the pair of counters after each step. Initialising again releases the old preprocessor
// first, and a second DeInitialise in a row does nothing more.
TEST_F(Callbacks, ThePreprocessorIsDeInitialisedOnceForEachInitialisation) {
  const BasicControl control = ControlWith(&preprocessor_);
  BasicControl invalid = control;
  invalid.threadCount = 0;
  const auto counts = [&] {
    return std::pair(preprocessor_.initialisations, preprocessor_.deInitialisations);
  };
  {
    Host host(known_.kCode, control);
    EXPECT_EQ(counts(), std::pair(1, 0));
    host.Initialise(known_.kCode, control);
    EXPECT_EQ(counts(), std::pair(2, 1));
    host->DeInitialise();
    host->DeInitialise();
    EXPECT_EQ(counts(), std::pair(2, 2));
    host.Initialise(known_.kCode, control);
    // A refused initialisation still gives up the previous one: the counts go to 3 and 3, with no
    // call to initialise the preprocessor for the invalid control.
    EXPECT_EQ(host->Initialise(known_.kCode, invalid, nullptr), kInvalidInitialisation);
    EXPECT_EQ(counts(), std::pair(3, 3));
    host.Initialise(known_.kCode, control);
  }
  // The host's destructor supplies the fourth release.
  EXPECT_EQ(counts(), std::pair(4, 4));
}

TEST_F(Callbacks, APreprocessorThatThrowsOutsideAPictureHarmsOnlyThatCall) {
  struct Throwing : Preprocessor {
    void Initialise(uint32_t, const void**, const void**, const void**) override {
      // Only the first call throws; the counter is raised before that, so the failed attempt is
      // counted too.
      if (++initialisations == 1) throw std::runtime_error("from the host");
    }
    // Throws an int on every call, so each release goes through the encoder's handling of it.
    void DeInitialise() override { throw ++deInitialisations; }
  } throwing;
  Host host;
  EXPECT_LT(host->Initialise(known_.kCode, ControlWith(&throwing), nullptr), 0);
  EXPECT_FALSE(host->IsInitialised());
  host.Initialise(known_.kCode, ControlWith(&throwing));
  // This second call has to get past a throwing release of the first before it can succeed.
  host.Initialise(known_.kCode, ControlWith(&throwing));
  EXPECT_EQ(DigestOf(host.Encode(known_.planes)), known_.digest);
  host->DeInitialise();
  EXPECT_FALSE(host->IsInitialised());
  // Three of each: the attempt that threw was released as well, then the one replaced, then the
  // last by DeInitialise.
  EXPECT_EQ(throwing.deInitialisations, throwing.initialisations);
}

TEST_F(Callbacks, AFailingWorkerFailsOnlyItsPicture) {
  for (const uint32_t formatCode : {208, 1201}) {
    const Picture source = SyntheticPicture(FormatOf(formatCode), 300);
    BasicControl control = ControlWith(&preprocessor_);
    control.bitsPerSample = source.format.bitDepth;
    control.flags = PadToBufferSize;
    const HostPicture planes(source, control);
    Host host(formatCode, control);
    callback_.numbers.clear();

    // Bit n stands for worker n, so the masks let the first worker fail, then the last, then all
    // three.
    for (const uint32_t failingWorkers : {0b001, 0b100, 0b111}) {
      preprocessor_.action = [=](uint32_t worker) {
        if (failingWorkers >> worker & 1) throw worker;
      };
      Output output;
      EXPECT_EQ(Submit(*host, planes, output), kPictureFailed);
      EXPECT_EQ(host->WaitForCompletion(), kPictureFailed);
      // A failed picture leaves the output as a new one looks, even though this control asks for
      // padding to the buffer size.
      EXPECT_EQ(DigestOf(output.Coded()), DigestOf(Output().Coded()));
    }
    preprocessor_.action = nullptr;
    StreamJudge().Judge(host.Encode(planes, {.outputSize = 2 << 20}), source);
    // The three failed pictures were reported and numbered like any other, so the good one is
    // number 3.
    EXPECT_THAT(callback_.numbers, ElementsAre(0, 1, 2, 3));
  }
}

// The gate holds the first picture in its preprocessor, so the second submission is certain to
// meet it in flight. That submission brings other matrices and another buffer, and neither may
// affect the picture being encoded.
TEST_F(Callbacks, APictureInFlightTurnsTheNextAway) {
  Gate gate;
  Host host(known_.kCode, ControlWith(&gate));
  // A value outside the named operations has to act like EncodeAndReturn: if this Submit waited,
  // it would never return, as the gate opens only later.
  const auto anyOtherValue = static_cast<EncodingOperation>(7);
  EXPECT_EQ(Submit(*host, known_.planes, output_, {.operation = anyOtherValue}), kOk);
  gate.WaitUntilReached();
  EXPECT_FALSE(host->EncodeComplete());

  constexpr Matrix kOther = RampMatrix(10, 20);
  const ExtensionAndUserData record = FieldRecord({&kOther, &kOther});
  Output other(1000);
  EXPECT_EQ(Submit(*host, known_.planes, other, {&record, true}), kStillEncoding);
  EXPECT_STREQ(host->GetLastError(), "Still encoding the previous picture, please try again later");

  gate.Open();
  EXPECT_EQ(host->WaitForCompletion(), kOk);
  EXPECT_TRUE(host->EncodeComplete());
  EXPECT_EQ(DigestOf(output_.Coded()), known_.digest);
  EXPECT_THAT(callback_.numbers, ElementsAre(0));
}

// Initialising again, with a valid or an empty control, de-initialising and destroying the host
// each have to finish the picture first. The output is checked straight after the change, with no
// wait in between, so a change that returned too early or dropped the picture would show.
TEST_F(Callbacks, APictureInFlightIsFinishedBeforeTheEncoderChanges) {
  static constexpr Matrix kOther = RampMatrix(10, 20);
  using Change = void (*)(std::optional<Host>&);
  const Change changes[] = {
      [](std::optional<Host>& host) {
        const ExtensionAndUserData record = FieldRecord({&kOther, &kOther});
        host->Initialise(105, PlanarControl(8, 2, SequencePerField), &record);
      },
      [](std::optional<Host>& host) { (*host)->Initialise(105, BasicControl{}, nullptr); },
      [](std::optional<Host>& host) { (*host)->DeInitialise(); },
      [](std::optional<Host>& host) { host.reset(); },
  };
  // Without a delay the change races with the workers' waking up; with one it finds them at work.
  for (const auto delay : {0ms, 30ms}) {
    preprocessor_.action = [=](uint32_t) { std::this_thread::sleep_for(delay); };
    for (const Change& change : changes) {
      SCOPED_TRACE(&change - changes);
      callback_.numbers.clear();
      // Declared before the host, so that the buffer still exists while the host's destructor
      // completes the picture.
      Output output(1 << 20);
      std::optional<Host> host(std::in_place, known_.kCode, ControlWith(&preprocessor_));
      ASSERT_EQ(Submit(**host, known_.planes, output, kNonBlocking), kOk);
      change(host);
      EXPECT_EQ(DigestOf(output.Coded()), known_.digest);
      EXPECT_THAT(callback_.numbers, ElementsAre(0));
    }
  }
}

/// Where a host's code calls into the encoder that runs it.
enum class Hook { kPreprocessorOfWorker0, kCompletionCallback };

/// What such a call can reach.
struct Reach {
  CEncoderMP4_API& encoder;
  const HostPicture& planes;
  const BasicControl& control;  ///< For the picture's format, without callbacks.
  Output& output;               ///< The call's own.
};

using Call = std::optional<int> (*)(const Reach&);

/// The first picture of an encoder with both hooks, during which one of them makes a call, the
/// call's status if it has one, and how long it took.
class CallsFromWorkers : public Callbacks {
 protected:
  struct Made {
    std::optional<int> status;
    std::chrono::steady_clock::duration took;
  };

  // Runs the call inside the chosen hook and hands its outcome to the test's thread through a
  // promise. The picture disturbed in this way must still come out with the known digest.
  Made MakeDuringFirstPicture(Hook hook, Call call) {
    const BasicControl control = known_.run.Control(kWorkers);
    const Reach reach{*host_, known_.planes, control, own_};
    std::promise<Made> made;
    const auto make = [&] {
      // An exception is passed on through the promise and rethrown by get() on the test's thread.
      // Left to the encoder, which absorbs what hooks throw, it would not reach the test.
      try {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<int> status = call(reach);
        made.set_value({status, std::chrono::steady_clock::now() - start});
      } catch (...) {
        made.set_exception(std::current_exception());
      }
    };
    if (hook == Hook::kPreprocessorOfWorker0) {
      preprocessor_.action = [&](uint32_t worker) {
        // A promise takes only one result, so just one of the three workers makes the call.
        if (worker == 0) make();
      };
    } else {
      callback_.action = [&](uint32_t) { make(); };
    }
    // The submission must not block, or a call that hangs would hold this thread too and the time
    // limit below would never be reached.
    EXPECT_EQ(Submit(*host_, known_.planes, output_, kNonBlocking), kOk);
    std::future<Made> result = made.get_future();
    if (result.wait_for(60s) != std::future_status::ready) {
      std::fputs("A call from a worker into its own encoder hangs\n", stderr);
      std::_Exit(EXIT_FAILURE);  // Nothing could stop that encoder's workers.
    }
    Made outcome = result.get();
    // The hooks refer to locals of this function, so the picture has to be complete before they
    // are cleared and the function returns.
    EXPECT_EQ(host_->WaitForCompletion(), kOk);
    preprocessor_.action = nullptr;
    callback_.action = nullptr;
    EXPECT_EQ(DigestOf(output_.Coded()), known_.digest);
    return outcome;
  }

  /// The next picture's bytes, from an encoder that nothing disturbed.
  Digest NextPicture() {
    // The first picture is encoded only to bring the encoder to the same point in the stream as
    // the one under test.
    Host undisturbed(known_.kCode, known_.run.Control());
    undisturbed.Encode(known_.planes);
    return DigestOf(undisturbed.Encode(known_.planes));
  }

  // As a member of the derived class, the host is destroyed before the fixture's callback,
  // preprocessor and output, to which it holds pointers.
  Host host_{known_.kCode, ControlWith(&preprocessor_)};
  Output own_{1 << 20};
};

// A status of nullopt marks a call that returns nothing.
struct RefusedCall {
  const char* name;
  Call call;
  std::optional<int> status;
};

class RefusedCalls : public CallsFromWorkers,
                     public testing::WithParamInterface<std::tuple<Hook, RefusedCall>> {};

// Each case has a process of its own: one that hangs leaves an encoder that cannot be destroyed.
TEST_P(RefusedCalls, ReturnAtOnceAndChangeNothing) {
  const auto& [hook, refused] = GetParam();
  const Made made = MakeDuringFirstPicture(hook, refused.call);
  EXPECT_EQ(made.status, refused.status);
  // The call comes from the encoder's own worker, so waiting for the picture would mean waiting
  // for itself. It has to be turned down without any wait.
  EXPECT_LT(made.took, 1s);
  // The refusal reaches only the caller; the encoder's last error still describes the picture.
  EXPECT_STREQ(host_->GetLastError(), "OK");
  EXPECT_EQ(DigestOf(own_.Coded()), DigestOf(Output(1 << 20).Coded()));

  EXPECT_TRUE(host_->IsInitialised());
  // The width shows that the attempt to initialise another format did not take hold.
  EXPECT_EQ(host_->GetPixelsPerLine(), known_.source.format.width);
  // The bytes must be those of an undisturbed second picture, so the refused call may not have
  // altered any state carried from one picture to the next.
  EXPECT_EQ(DigestOf(host_.Encode(known_.planes)), NextPicture());
  EXPECT_THAT(callback_.numbers, ElementsAre(0, 1));
}

const RefusedCall kRefusedCalls[] = {
    {"Wait",
     [](const Reach& reach) -> std::optional<int> { return reach.encoder.WaitForCompletion(); },
     kCatastrophicFailure},
    {"DeInitialise",
     [](const Reach& reach) -> std::optional<int> {
       reach.encoder.DeInitialise();
       return std::nullopt;
     },
     std::nullopt},
    {"InitialiseAnotherFormat",
     [](const Reach& reach) -> std::optional<int> {
       return reach.encoder.Initialise(105, PlanarControl(8, 2), nullptr);
     },
     kCatastrophicFailure},
    {"EncodeAndWait",
     [](const Reach& reach) -> std::optional<int> {
       // With default options Submit waits for the picture, and that is what a worker may not do;
       // the same call without waiting is allowed from the callback.
       return Submit(reach.encoder, reach.planes, reach.output);
     },
     kCatastrophicFailure},
};

// Builds names such as PreprocessorWait. GoogleTest accepts only letters, digits and underscores
// here, and the names must be unique.
std::string CaseName(const testing::TestParamInfo<std::tuple<Hook, RefusedCall>>& info) {
  const auto& [hook, refused] = info.param;
  return (hook == Hook::kPreprocessorOfWorker0 ? "Preprocessor" : "Callback") +
         std::string(refused.name);
}

INSTANTIATE_TEST_SUITE_P(Each, RefusedCalls,
                         testing::Combine(testing::Values(Hook::kPreprocessorOfWorker0,
                                                          Hook::kCompletionCallback),
                                          testing::ValuesIn(kRefusedCalls)),
                         CaseName);

// A worker is barred only from the encoder that runs it. Here it sets up a second encoder, waits
// for a whole picture on it and destroys it, all inside the hook.
TEST_F(CallsFromWorkers, AnotherEncoderServesThemAsAnyThread) {
  for (const Hook hook : {Hook::kPreprocessorOfWorker0, Hook::kCompletionCallback}) {
    callback_.numbers.clear();
    own_ = Output(1 << 20);
    const Made made = MakeDuringFirstPicture(hook, [](const Reach& reach) -> std::optional<int> {
      Host other;
      const int status = other->Initialise(KnownPicture::kCode, reach.control, nullptr);
      return status == kOk ? Submit(*other, reach.planes, reach.output) : status;
    });
    EXPECT_EQ(made.status, kOk);
    EXPECT_EQ(DigestOf(own_.Coded()), known_.digest);
    // The helper compares with the digest of a stream's first picture, so the host starts a new
    // stream before the next hook is tried.
    host_.Initialise(known_.kCode, ControlWith(&preprocessor_));
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
