/*
 * Tests the public face of the encoder: initialisation, submission and shutdown, with the status
 * each call returns. The fixture holds one small format, a picture and an output, and a plain
 * TestEncoder supplies the bytes to expect. The tests cover failed initialisation while a picture
 * may still be in work, the way SubmitPicture reads its arguments, and shutdown while a callback
 * keeps submitting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "encoder/TestEncoder.h"
#include "support/Status.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

// Members are initialised in the order they are declared, and later ones use earlier ones, so the
// order must stay.
struct Front : testing::Test {
  const FormatRecord format = Miniature(101);
  ControlRecord control = ControlFor(format, 3);
  const Picture picture = Synthetic(format, 300);
  const HostPicture host{picture, control};
  Output output = OutputFor(format);
};

TEST_F(Front, ARefusedInitialisationStopsTheEncoderUntilTheNext) {
  ControlRecord unknownVariant = control, unknownDct = control;
  unknownVariant.variant.encoderVariant = kVariantParameterImport + 1;
  unknownDct.variant.DctMode = kDctPattern + 1;  // Only the workers find out.
  const struct {
    std::function<int(CEncoderMP4&)> initialise;
    int status;
  } cases[] = {
      {[&](auto& e) { return e.Initialise(kFormatRowCount, &control, nullptr); },
       kUnsupportedFormatRecord},
      {[&](auto& e) { return e.Initialise(0, nullptr, nullptr); }, kInvalidInitialisation},
      {[&](auto& e) { return e.InitialiseEncoder(nullptr, &format, nullptr); },
       kInvalidInitialisation},
      {[&](auto& e) { return e.InitialiseEncoder(&control, nullptr, nullptr); },
       kInvalidInitialisation},
      {[&](auto& e) { return e.InitialiseEncoder(&unknownDct, &format, nullptr); },
       kThreadCreationFailed},
      {[&](auto& e) { return e.InitialiseEncoder(&unknownVariant, &format, nullptr); },
       kEncoderNotCreated},
  };
  const Bytes expected = TestEncoder(format, control).Encode(picture);
  CEncoderMP4 front;
  for (const auto& [initialise, status] : cases) {
    SCOPED_TRACE(status);
    output = OutputFor(format);
    // Each case starts from a working encoder with a picture submitted without waiting, so the
    // refused call meets one that may be unfinished.
    ASSERT_EQ(front.InitialiseEncoder(&control, &format, nullptr), kOk);
    ASSERT_EQ(front.EncodePicture(BuffersOf(host), RequestFor(output, EncodeAndReturn), nullptr),
              kOk);

    EXPECT_EQ(initialise(front), status);
    EXPECT_STREQ(front.GetLastError(), GetErrorDescription(status));
    // The refused initialisation must let the earlier picture finish, since its output is complete
    // by now.
    EXPECT_EQ(output.Coded(), expected);
    EXPECT_FALSE(front.IsInitialised());
    // Only the unknown variant leaves no encoder behind. In the other cases there is one, but it
    // refuses work until it is initialised again.
    const bool hasEncoder = status != kEncoderNotCreated;
    EXPECT_EQ(front.HasEncoder(), hasEncoder ? kOk : kCatastrophicFailure);
    const int refusal = hasEncoder ? kNotInitialised : kCatastrophicFailure;
    EXPECT_EQ(front.SubmitPicture(BuffersOf(host).planes, RequestFor(output), nullptr), refusal);
    EXPECT_EQ(front.WaitForCompletion(), refusal);
  }
}

TEST_F(Front, SubmitPictureTakesComponentStartsAndAddsNoOffsets) {
  // Coded before the offsets change, so equal bytes at the end show that the offsets were not
  // added.
  const Bytes expected = TestEncoder(format, control).Encode(picture);
  std::ranges::fill(control.componentOffset, 5);
  TestEncoder encoder(format, control);
  const ComponentStarts starts = BuffersOf(host).planes;

  ExtensionAndUserData faulty{};
  // The flag announces a matrix for which no pointer is set. Neither this refusal nor the next may
  // keep the valid submission from succeeding.
  faulty.loadPictureIntraQuantiserMatrix[0] = true;
  EXPECT_EQ(encoder->SubmitPicture(starts, RequestFor(output), &faulty),
            kInvalidExtensionAndUserData);
  EXPECT_EQ(encoder->SubmitPicture(starts, {nullptr, &output.size, EncodeAndWait, false}, nullptr),
            kInvalidBuffers);
  ASSERT_EQ(encoder->SubmitPicture(starts, RequestFor(output), nullptr), kOk);
  EXPECT_EQ(output.Coded(), expected);
}

TEST_F(Front, DeInitialiseEndsAChainOfPicturesThatTheCallbackSubmits) {
  struct Chain : IEncodeCompleteCallback {
    void PictureEncoded(uint32_t) override {
      std::this_thread::sleep_for(pause);
      statuses.push_back(submit());
    }
    std::chrono::milliseconds pause;
    std::function<int()> submit;
    std::vector<int> statuses;
  };
  // With the pause, the other workers have long been idle when the next picture comes.
  for (const int pause : {0, 0, 0, 0, 50}) {
    // Each callback submits the next picture, so the chain ends only when a submission is refused.
    Chain chain;
    control.encodeCompleteCallback = &chain;
    TestEncoder encoder(format, control);
    // The callback may come before the first EncodePicture has returned; the lock holds the next
    // submission back until then.
    std::mutex oneCallAtATime;
    chain.pause = std::chrono::milliseconds(pause);
    chain.submit = [&] {
      const std::lock_guard lock(oneCallAtATime);
      output.size = 0;
      return encoder->EncodePicture(BuffersOf(host), RequestFor(output, EncodeAndReturn), nullptr);
    };
    ASSERT_EQ(chain.submit(), kOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    encoder->DeInitialise();

    // DeInitialise must have waited for the last callback, because the statuses are read here
    // without a lock. Only the last submission may be refused.
    ASSERT_FALSE(chain.statuses.empty());
    std::vector<int> expected(chain.statuses.size(), kOk);
    expected.back() = kNotInitialised;
    EXPECT_EQ(chain.statuses, expected);
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
