// Two hosts at once call their encoders in random order with random arguments, keep memory only as
// long as they must, and predict every status that can be predicted.
//
// MP4ENC_ERRATIC_SEED chooses other calls. MP4ENC_ERRATIC_SECONDS repeats the test with the
// following seeds for that long; the seed printed last repeats a failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "api/HostObjects.h"
#include "api/RandomInputs.h"
#include "api/StreamJudge.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

using testing::AnyOf;

/// What a host keeps from a successful initialisation to the de-initialisation.
struct Stream {
  PictureFormat format;
  BasicControl control;
  Buffers buffers;
  OwnedRecord inForce;
  std::vector<OwnedRecord> refused;  ///< Parts of these may have been merged.
  StreamJudge judge;
  Callback callback;
  Preprocessor preprocessor;
  uint32_t pictureCount = 0;
  bool headersDue = true;
  int lastPictureStatus = kOk;
};

/// What a host keeps until a picture is complete.
struct Job {
  Picture source;
  HostPicture planes;
  Output output;
  uint32_t sizeWord;
  bool endOfSequence;
  bool doomed = false;
};

// stream_ is set exactly while an encoder is initialised, and job_ only while a picture is in
// flight, so a job implies a stream. Each prediction rests on these two and on everInitialised_.
class ErraticHost {
 public:
  explicit ErraticHost(uint32_t seed) : random_(seed) {}

  /// Returns the number of pictures that were coded and judged.
  int Run(int calls) {
    for (int call = 0; call < calls && !testing::Test::HasFailure(); ++call) {
      SCOPED_TRACE("call " + std::to_string(call) + " of " + description_);
      const uint32_t choice = random_.Between(0, 19);
      // Without a stream 14 of the 20 choices initialise; with one only 3 do, and 14 (3 to 16)
      // submit a picture.
      if (choice < (stream_ ? 3 : 14)) {
        Initialise();
      } else if (choice < 17) {
        SubmitPicture();
      } else if (choice < 19) {
        Wait();
      } else {
        Stop();
      }
      EXPECT_EQ((*host_)->IsInitialised(), stream_ != nullptr);
    }
    Stop();
    return judged_;
  }

 private:
  void Initialise() {
    const uint32_t code = random_.FormatCode();
    // The new stream is built beside the old one, whose callback and preprocessor may be in use
    // until Initialise has ended the old encoding. On the heap, the addresses put into control
    // stay valid when the pointer moves to stream_.
    auto stream = std::make_unique<Stream>();
    stream->format = FormatOf(code);
    stream->buffers = random_.OneIn(3) ? Buffers::kInterleaved : Buffers::kPlanar;
    BasicControl& control = stream->control = random_.Control(stream->format, stream->buffers);
    if (random_.OneIn(2)) control.encodeCompleteCallback = &stream->callback;
    if (random_.OneIn(2)) control.picturePreprocessor = &stream->preprocessor;
    const bool spoilt = random_.OneIn(10), withRecord = !random_.OneIn(3);
    if (spoilt) random_.Spoil(control);
    if (withRecord) stream->inForce = random_.Record();
    const ExtensionAndUserData* record = withRecord ? &stream->inForce.record : nullptr;

    if (random_.OneIn(12)) {
      // An unsupported format is reported ahead of a spoilt control or an unusable record. It
      // leaves the previous stream running, picture in flight included, hence no EndStream here.
      EXPECT_EQ((*host_)->Initialise(code + 50, control, record), kUnsupportedFormat);
      return;
    }
    const int status = (*host_)->Initialise(code, control, record);
    EXPECT_EQ(status, spoilt || !stream->inForce.usable ? kInvalidInitialisation : kOk);
    // With a supported format even a refused initialisation ends the previous stream, so this
    // comes before the status is looked at.
    EndStream();
    if (status != kOk) return;
    // The sequence user data are dropped as soon as Initialise has succeeded, while the field
    // entries stay until they are replaced or the stream ends.
    stream->inForce.sequenceUserData = {};
    stream_ = std::move(stream);
    everInitialised_ = true;
    description_ =
        "format " + std::to_string(code) + ", flags " + std::to_string(control.flags & 15);
  }

  void SubmitPicture() {
    if (!stream_) return ExpectNoEncoder(SubmitNothing());
    if (job_) {
      // The picture may finish at any moment. While it is being coded the empty call gets
      // kStillEncoding, and afterwards its null buffers are refused.
      if (random_.OneIn(2)) {
        EXPECT_THAT(SubmitNothing(), AnyOf(kStillEncoding, kInvalidBuffers));
      }
      Wait();
    }

    std::unique_ptr<Job> job = MakeJob();
    const bool withRecord = random_.OneIn(3), wait = random_.OneIn(2);
    const OwnedRecord owned = withRecord ? random_.Record() : OwnedRecord{};
    // The bool becomes 0 or 1, so a short first plane lacks a single byte.
    const uint32_t shortfall = random_.OneIn(12);
    job->doomed = stream_->control.picturePreprocessor && random_.OneIn(6);
    // Without doom, -1 wraps to the largest uint32_t, which matches no worker number below
    // threadCount.
    const uint32_t failing =
        job->doomed ? random_.Between(0, stream_->control.threadCount - 1) : -1;
    // The action can be replaced here because no picture is in flight. It captures by value, since
    // workers may run it after this method has returned.
    stream_->preprocessor.action = [=](uint32_t worker) {
      if (worker == failing) throw std::runtime_error("from the host");
    };

    const HostPicture& planes = job->planes;
    const int status = (*host_)->EncodePicture(
        planes.Data(0), planes.Size(0) - shortfall, planes.Data(1), planes.Size(1), planes.Data(2),
        planes.Size(2), job->output.buffer.data(), &job->output.size,
        withRecord ? &owned.record : nullptr, wait ? EncodeAndWait : EncodeAndReturn,
        job->endOfSequence);
    // A bad record outranks short input when both occur. A refused call is not counted as a
    // picture and expects no callback, but its record is kept until the stream ends, even if only
    // the input was short.
    if (!owned.usable || shortfall > 0) {
      EXPECT_EQ(status, owned.usable ? kInsufficientInput : kInvalidExtensionAndUserData);
      stream_->refused.push_back(owned);
      return;
    }

    // From here the job owns the buffers that the workers may still read and write, until Complete
    // or EndStream lets them go.
    job_ = std::move(job);
    ++stream_->pictureCount;
    // Entries given with a picture replace those in force for the following pictures too; absent
    // ones leave the earlier entry in place.
    for (size_t i = 0; i < owned.fieldEntries.size(); ++i) {
      if (owned.fieldEntries[i]) stream_->inForce.fieldEntries[i] = owned.fieldEntries[i];
    }
    if (wait) {
      // A waiting call returns the status of the picture itself. Otherwise kOk only means that it
      // was accepted, and Wait fetches the result.
      Complete(status);
    } else {
      EXPECT_EQ(status, kOk);
    }
  }

  std::unique_ptr<Job> MakeJob() {
    constexpr uint32_t kWorstCase = 48 << 20;
    const CEncoderMP4_API& encoder = **host_;
    const uint32_t budget =
        encoder.GetBitRateMPEG4SP() * 50 / encoder.GetFrameRate() / (encoder.Is60P() ? 2 : 1);
    // With a budget of 1000 the choices are 0, 4000, 4001 to 4007, 2001, 1000, and 1 to 1000. They
    // run from ample to hopeless and include odd sizes. Zero goes with a buffer of 48 MiB, in
    // which every picture must fit.
    const uint32_t sizeWord = random_.OneOf({0, 4 * budget, 4 * budget + random_.Between(1, 7),
                                             2 * budget + 1, budget, random_.Between(1, budget)});
    Picture source = random_.Source(stream_->format, stream_->control);
    HostPicture planes(source, stream_->control, stream_->buffers);
    auto job = std::make_unique<Job>(Job{std::move(source), std::move(planes),
                                         Output(sizeWord == 0 ? kWorstCase : sizeWord), sizeWord,
                                         random_.OneIn(5)});
    // The size goes in as the capacity and comes back as the coded length; sizeWord keeps the
    // former for comparison.
    job->output.size = sizeWord;
    return job;
  }

  int SubmitNothing() {
    return (*host_)->EncodePicture(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                   EncodeAndWait, true);
  }

  // The two statuses tell an encoder that has been initialised at some time from one that never
  // was; replacing the host in Stop starts that afresh.
  void ExpectNoEncoder(int status) const {
    EXPECT_EQ(status, everInitialised_ ? kNotInitialised : kCatastrophicFailure);
  }

  void Wait() {
    const int status = (*host_)->WaitForCompletion();
    if (!stream_) return ExpectNoEncoder(status);
    EXPECT_TRUE((*host_)->EncodeComplete());
    // Complete records the status before the comparison below. With no job, waiting again must
    // return the status of the last picture, or kOk before the first.
    if (job_) Complete(status);
    EXPECT_EQ(status, stream_->lastPictureStatus);
  }

  void Complete(int status) {
    // Taking the job out of job_ frees its buffers on every way out, failed assertions included.
    const std::unique_ptr<Job> job = std::move(job_);
    stream_->lastPictureStatus = status;
    if (job->doomed) {
      EXPECT_EQ(status, kPictureFailed);
    } else {
      // With a size word of 0 both alternatives are kOk. Otherwise the coded length cannot be
      // predicted, so a buffer that is too small is accepted as well.
      EXPECT_THAT(status, AnyOf(kOk, job->sizeWord == 0 ? kOk : kOutputBufferTooSmall));
    }
    const uint32_t flags = stream_->control.flags;
    // A failure must leave the size as the host set it, and padding must fill the buffer to
    // exactly that size.
    if (status != kOk || (flags & PadToBufferSize && job->sizeWord != 0)) {
      EXPECT_EQ(job->output.size, job->sizeWord);
    }
    if (status != kOk) {
      // A failed picture delivers no headers, so those already due stay due. If it was to end the
      // sequence, the next picture must begin a new one.
      stream_->headersDue |= job->endOfSequence;
      return;
    }

    ASSERT_LE(job->output.size, job->output.buffer.size());
    const Picture source = WithBitDepth(job->source, stream_->format.bitDepth);
    DecodedPicture decoded;
    ASSERT_NO_THROW(decoded = stream_->judge.Judge(job->output.Coded(), source));
    // Headers are looked for in the first field and the end code in the last. With
    // SequencePerField both are expected whatever the host asked for.
    EXPECT_EQ(decoded.fields[0].hasSequenceHeaders,
              stream_->headersDue || flags & (RepeatSequenceHeaders | SequencePerField));
    EXPECT_EQ(decoded.fields.back().hasEndCode, job->endOfSequence || flags & SequencePerField);
    // The count starts at 0, goes on across ends of sequences and includes failed pictures: after
    // one failure, the second picture carries 1.
    EXPECT_EQ(decoded.fields.back().temporalReference, stream_->pictureCount - 1);
    stream_->headersDue = job->endOfSequence;
    ++judged_;
  }

  void Stop() {
    // Either way may meet a picture in flight, so EndStream releases the buffers only after the
    // encoder has stopped.
    if (random_.OneIn(2)) {
      (*host_)->DeInitialise();
    } else {
      host_.emplace();
      everInitialised_ = false;
    }
    EndStream();
  }

  /// The encoder has let go; the status of a picture that was in flight is lost.
  void EndStream() {
    if (!stream_) return;
    if (stream_->control.encodeCompleteCallback) {
      // One callback is due for each accepted picture, including those that failed or were cut off
      // by the end.
      EXPECT_EQ(stream_->callback.numbers.size(), stream_->pictureCount);
    }
    EXPECT_EQ(stream_->preprocessor.deInitialisations, stream_->preprocessor.initialisations);
    job_.reset();
    stream_.reset();
  }

  RandomInputs random_;
  std::unique_ptr<Stream> stream_;
  std::unique_ptr<Job> job_;
  // Declared after stream_ and job_, hence destroyed before them, so that the encoder is gone
  // before the memory it uses.
  std::optional<Host> host_{std::in_place};
  bool everInitialised_ = false;
  std::string description_ = "a new encoder";
  int judged_ = 0;
};

uint32_t Setting(const char* name, uint32_t fallback) {
  const char* const text = std::getenv(name);
  return text != nullptr ? std::stoul(text) : fallback;
}

TEST(ErraticHosts, GetDocumentedStatusesAndPicturesThatDecode) {
  constexpr int kCalls = 50;
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::seconds(Setting("MP4ENC_ERRATIC_SECONDS", 0));
  uint32_t seed = Setting("MP4ENC_ERRATIC_SEED", 1);
  int judged = 0;
  do {
    std::cout << "Seed " << seed << std::endl;
    // Doubling keeps the hosts of different seeds apart: seed 1 plays 2 and 3, seed 2 plays 4 and
    // 5.
    const auto play = [seed](uint32_t host) { return ErraticHost(2 * seed + host).Run(kCalls); };
    // The explicit launch policy gives this host its own thread; a deferred one would run only at
    // get(), after the other had finished.
    std::future<int> other = std::async(std::launch::async, play, 1);
    judged += play(0);
    judged += other.get();
    ++seed;
  } while (Clock::now() < end && !HasFailure());
  std::cout << judged << " pictures were judged" << std::endl;
  // Guards against a run in which every picture was refused or failed, and nothing was compared.
  EXPECT_GT(judged, 0);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
