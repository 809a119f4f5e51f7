/*
 * Makes worker threads throw at chosen points and checks that only the picture or the
 * initialisation in progress is lost. For pictures, a counting barrier is slipped into the context
 * of every worker, and one victim fails before or after each of its waits in turn; the picture
 * after each failure must equal, byte for byte, that of a reference encoder fed the same sequence.
 * For initialisation, one worker's set-up throws or stalls, and the same encoder object must then
 * start and encode normally with good workers.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "encoder/EncoderVariants.h"
#include "encoder/TestEncoder.h"
#include "support/Status.h"
#include "threads/ThreadVariants.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

constexpr uint32_t kWorkers = 3;
constexpr float kAmpleSeconds = 100;

/// Fails one worker at one of the moments just before and just after each of its waits.
class FailingBarrier : public CyclicBarrier {
 public:
  static constexpr uint32_t kNever = UINT32_MAX;

  FailingBarrier() : CyclicBarrier(kWorkers) {}

  // Moments are numbered two to a wait, even before it and odd after it. With failingMoment 5 the
  // victim sees 5, 3 and 1 at its first three waits and throws after the third; with 4 it sees 4,
  // 2 and 0 and throws before it. Only the victim touches the count, since the other threads take
  // the kNever branch, so the workers need no lock for it.
  void Wait(WaitName name) override {
    // All is decided beforehand, for after the last wait the members are the host's again.
    const uint32_t due =
        boost::this_thread::get_id() == victim ? failingMoment - 2 * waits++ : kNever;
    if (due == 0) throw std::runtime_error("before the wait");
    CyclicBarrier::Wait(name);
    if (due == 1) throw std::runtime_error("after the wait");
  }

  // Until WithBarrier sets it, this is the id of no thread, so no worker matches.
  boost::thread::id victim;
  uint32_t failingMoment = kNever;
  uint32_t waits = 0;
};

template <class Variant>
class WithBarrier : public Variant {
 public:
  WithBarrier(FailingBarrier& barrier, uint32_t victim) : barrier_(barrier), victim_(victim) {}

 private:
  boost::thread CreateEncoderThread(const ThreadData& common) override {
    const CodingContext& c = common.coding;
    // Hands on the worker's own data with barrier_ in place of the barrier it came with. The
    // braces follow the member order of ThreadData and CodingContext, so a change to either has to
    // be repeated here.
    boost::thread thread =
        Variant::CreateEncoderThread({{c.format, c.control, c.grid, c.layout, c.macroblocks,
                                       c.shuffleLists, c.picture, barrier_, c.balancer, c.worker},
                                      common.stream,
                                      common.handover,
                                      common.readyEvent,
                                      common.status});
    if (c.worker.index == victim_) barrier_.victim = thread.get_id();
    return thread;
  }

  FailingBarrier& barrier_;
  const uint32_t victim_;
};

struct HostObjects : IPicturePreprocessor, IParameterImport {
  void PreprocessPicture(uint32_t, ThreadData*) override {}
  void Initialise(uint32_t, const void**, const void**, const void**) override {}
  void DeInitialise() override {}
  // Entries 0, 3, 6 and so on get false and the rest true, so both values occur. The result
  // depends on nothing but the index, which lets the failing encoder and the reference import the
  // same parameters.
  void ImportParameters(PictureCodingParameters* parameters) override {
    for (uint32_t m = 0; m < parameters->entryCount; ++m) {
      parameters->entries[m] = {m % 3 != 0, 9, 0, {}};
    }
  }
};

/// Fails a picture at every moment in turn, and holds the picture after each against that of an
/// encoder which has not failed.
template <class Variant>
void ExpectRecoveryFromEveryPhase(uint32_t variant, const FormatRecord& format, int grain,
                                  uint32_t flags = 0) {
  HostObjects objects;
  ControlRecord control = VariantControl(format, variant, kWorkers);
  control.flags = flags | RepeatSequenceHeaders;
  control.picturePreprocessor = &objects;
  control.parameterImport = &objects;
  const Picture doomed = Synthetic(format, grain), next = Synthetic(format, 96, 1);

  for (const uint32_t victim : {0u, kWorkers - 1}) {
    TestEncoder reference(format, control);
    FailingBarrier barrier;
    ExtensionAndUserData extension = MakeStandardExtensionAndUserData();
    WithBarrier<Variant> encoder(barrier, victim);
    ASSERT_EQ(encoder.Initialise(format, control, extension, kAmpleSeconds), kOk);
    const auto encode = [&](const Picture& picture, uint32_t failingMoment, Output& output) {
      barrier.waits = 0;
      barrier.failingMoment = failingMoment;
      return encoder.EncodePicture(BuffersOf(HostPicture(picture, control)), RequestFor(output));
    };
    // Encodes on both sides to keep the reference in step. A failed ASSERT_EQ leaves only this
    // lambda, before the reference has encoded, so later comparisons in the loop may then fail as
    // well.
    const auto expectNormal = [&](const Picture& picture) {
      Output output = OutputFor(format);
      ASSERT_EQ(encode(picture, FailingBarrier::kNever, output), kOk);
      EXPECT_TRUE(output.Coded() == reference.Encode(picture));
    };

    expectNormal(doomed);
    // The undisturbed picture just coded has left the victim's number of waits in the barrier.
    // Three waits give moments 0 to 4, the last of them before the third wait, so the assertion
    // below asks for at least three waits.
    const uint32_t moments = 2 * barrier.waits - 1;  // Nothing follows the last wait.
    ASSERT_GE(moments, 5u);
    for (uint32_t moment = 0; moment < moments; ++moment) {
      SCOPED_TRACE(testing::Message() << "worker " << victim << " fails at moment " << moment);
      Output output = OutputFor(format);
      ASSERT_EQ(encode(doomed, moment, output), kPictureFailed);
      // A failed picture must report no coded length: the size still equals the whole buffer.
      EXPECT_EQ(output.size, output.buffer.size());
      reference.Encode(doomed);  // A failed picture uses up a number too.
      expectNormal(next);
    }
  }
}

/// Smaller still than the miniature, since the lanes go through very many phases.
FormatRecord OneShortRow() {
  // The miniature of 2048 by 32 pixels shrinks to 256 by 32, which is 32 macroblocks. The units
  // fall to an eighth but the row target to a sixteenth, so each unit has half the target it had.
  FormatRecord format = Miniature(1201);
  format.pixelsPerLine /= 8;
  format.macroblocksPerSlice /= 8;
  format.unitsPerRow /= 8;
  format.rowTarget /= 16;
  format.undecidedRowTarget.fill(format.rowTarget);
  return format;
}

TEST(FailingWorker, FailsOnlyItsPictureInTheTapeClasses) {
  ExpectRecoveryFromEveryPhase<CEncoderTARVEX>(kVariantTape, Miniature(305), 600);
  ExpectRecoveryFromEveryPhase<CEncoderExtendedTARVEX>(kVariantExtendedTape, Miniature(101, true),
                                                       600, QuantiserPatternMode);
}

TEST(FailingWorker, FailsOnlyItsPictureInTheLanes) {
  for (const int grain : {600, kFullNoise}) {
    ExpectRecoveryFromEveryPhase<CEncoderNonTapeTARVEX>(kVariantNonTape, OneShortRow(), grain);
  }
}

TEST(FailingWorker, FailsOnlyItsPictureInTheOtherVariants) {
  const FormatRecord format = Miniature(105);
  ExpectRecoveryFromEveryPhase<CEncoderFast>(kVariantFast, format, 600);
  ExpectRecoveryFromEveryPhase<CEncoderFaster>(kVariantFaster, format, 600);
  ExpectRecoveryFromEveryPhase<CEncoderFastest>(kVariantFastest, format, 600);
  ExpectRecoveryFromEveryPhase<CEncoderParameterImport>(kVariantParameterImport, format, 600);
}

struct BrokenWorker : CThreadFastest {
  void InitialiseThread() override { throw std::bad_alloc(); }
};

/// Its set-up lasts until it is told to stop.
struct SlowWorker : BrokenWorker {
  void InitialiseThread() override {
    // Blocks until the host gives up and signals the listener, then throws as well. The expected
    // status is still the timeout, so this late failure must not replace it.
    evt::wait_any(data_->listener);
    BrokenWorker::InitialiseThread();
  }
};

template <class Worker>
struct WithOneWorker : CEncoderFastest {
  boost::thread CreateEncoderThread(const ThreadData& common) override {
    // Worker 1 of three is replaced, so there are healthy workers on either side of it that must
    // be wound up too.
    if (inTrouble && common.coding.worker.index == 1) return StartWorker<Worker>(common);
    return CEncoderFastest::CreateEncoderThread(common);
  }
  bool inTrouble = true;
};

template <class Worker>
void ExpectFailedStart(float timeoutSeconds, int status, const char* message) {
  const FormatRecord format = Miniature(101);
  const ControlRecord control = VariantControl(format, kVariantFastest, kWorkers);
  const Picture picture = Synthetic(format, 300);
  ExtensionAndUserData extension = MakeStandardExtensionAndUserData();
  WithOneWorker<Worker> variant;
  IEncoder& encoder = variant;

  testing::internal::CaptureStderr();
  EXPECT_THROW(encoder.Initialise(format, control, extension, timeoutSeconds), std::runtime_error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), message);
  EXPECT_EQ(encoder.GetLastStatus(), status);
  EXPECT_EQ(encoder.GetLastErrorText(), GetErrorDescription(status));
  EXPECT_FALSE(encoder.IsInitialised());
  encoder.DeInitialise();

  variant.inTrouble = false;
  Output output = OutputFor(format);
  ASSERT_EQ(encoder.Initialise(format, control, extension, kAmpleSeconds), kOk);
  ASSERT_EQ(encoder.EncodePicture(BuffersOf(HostPicture(picture, control)), RequestFor(output)),
            kOk);
  EXPECT_EQ(output.Coded(), TestEncoder(format, control).Encode(picture));
}

TEST(WorkerSetUp, ThatFailsInOneWorkerFailsTheInitialisation) {
  // With so long a timeout, the failure reported can only come from the worker's exception.
  ExpectFailedStart<BrokenWorker>(kAmpleSeconds, kThreadCreationFailed,
                                  "Failed to create encoder thread\n");
}

TEST(WorkerSetUp, ThatTakesTooLongTimesOut) {
  ExpectFailedStart<SlowWorker>(0.02f, kInitialisationTimeout, "Encoder initialisation timeout\n");
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
