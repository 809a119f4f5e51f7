/*
 * Runs a pool of worker threads that code one picture at a time. Initialise tears down any earlier
 * set-up, allocates the shared resources and starts the workers. A picture then passes the checks,
 * is written into the shared PictureState and is released to the workers by startEvent. It is
 * outstanding while acceptedPictures is ahead of reportedPictures, which is what the waits
 * compare. DeInitialise lets such a picture finish, then stops and joins the workers before it
 * frees what they use. Outcomes are left in status_, which is often set to an error ahead of a
 * step that may throw.
 */
#include "encoder/Encoder.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "mp4enc/Callbacks.h"
#include "support/Status.h"
#include "support/platform/FaultTranslation.h"

namespace quarn_ostel_zi4dov_encoder {

using quarn_ostel_zi4dov_codec::TranslateFaults;

CEncoder::~CEncoder() {
  try {
    // The derived part is already destroyed here, so the virtual FreeEncoderResources that this
    // reaches is CEncoder's own.
    CEncoder::DeInitialise();
  } catch (...) {
    // A destructor has no one to tell.
  }
}

int CEncoder::Initialise(const FormatRecord& format, const ControlRecord& control,
                         ExtensionAndUserData& extension, float timeoutSeconds) {
  DeInitialise();
  status_ = kInvalidInitialisation;  // Stands if the allocation throws.
  status_ = AllocateEncoderResources(format, control, extension);
  if (IsError(status_)) return status_;
  CreateThreads(timeoutSeconds);
  // Set last, so that an exception from CreateThreads leaves the encoder refusing pictures. While
  // it is true resources_ exists, which the submission path relies on.
  initialised_ = true;
  return status_;
}

int CEncoder::AllocateEncoderResources(const FormatRecord& format, const ControlRecord& control,
                                       ExtensionAndUserData& extension) {
  const auto minimumSizes = MinimumBufferSizes(format, control);
  if (!minimumSizes) return kInvalidInitialisation;
  minimumBufferSizes_ = *minimumSizes;

  resources_ = std::make_unique<EncoderResources>(format, control, extension);
  if (const int status = resources_->shuffle.Build(ShufflesUnits()); IsError(status)) return status;

  // Recorded before the call below, so that a preprocessor that throws halfway still gets its
  // DeInitialise from FreeEncoderResources.
  initialisedPreprocessor_ = control.picturePreprocessor;
  if (initialisedPreprocessor_) {
    TranslateFaults([&] {
      // The preprocessor gets the addresses of the three slots, not the planes in them.
      // SubmitPicture refills the slots for each picture.
      initialisedPreprocessor_->Initialise(control.threadCount, &hostPlanes_[0], &hostPlanes_[1],
                                           &hostPlanes_[2]);
    });
  }
  return kOk;
}

void CEncoder::CreateThreads(float timeoutSeconds) {
  const auto fail = [this](Status status, const char* message) {
    std::fputs(message, stderr);
    RaiseStatus(status_, status);
  };
  constexpr const char* kCreationFailed = "Failed to create encoder thread\n";

  status_ = kThreadCreationFailed;  // Stands if anything here throws.
  std::vector<evt::event> readyEvents(resources_->control.threadCount);
  evt::event_listener readyListener;
  threads_.reserve(readyEvents.size());  // So that no running thread is lost to a failed push_back.
  for (uint32_t worker = 0; worker < readyEvents.size(); ++worker) {
    readyListener.add(readyEvents[worker]);
    try {
      threads_.push_back(
          CreateEncoderThread(resources_->MakeThreadData(worker, readyEvents[worker])));
    } catch (const std::exception&) {
      fail(kThreadCreationFailed, kCreationFailed);
    }
  }
  if (evt::wait_all(readyListener, timeoutSeconds) == evt::null_event()) {
    fail(kInitialisationTimeout, "Encoder initialisation timeout\n");
  }
  // Looked at after the wait, because a worker may signal that it is ready and yet have recorded
  // an error.
  if (std::ranges::any_of(resources_->workerStatus, IsError)) {
    fail(kThreadCreationFailed, kCreationFailed);
  }
  status_ = kOk;
}

void CEncoder::DeInitialise() {
  // The host may be a Boost thread with an interruption pending, and a join must not give way.
  const boost::this_thread::disable_interruption uninterrupted;
  // A completion callback may yet submit a picture, which workers that have stopped would never
  // code. So refuse it, or else see it through, before they are told to stop.
  initialised_ = false;
  if (resources_) WaitUntilIdle();
  // Stands if stopping or joining throws.
  status_ = kCatastrophicFailure;
  if (resources_) resources_->handover.stopEvent.set();
  // The stop event has to be set before the joins, or they would wait on workers that go on
  // running. The resources are freed after them, because the workers still use them until they
  // end.
  for (boost::thread& thread : threads_) thread.join();
  threads_.clear();
  status_ = kOk;
  FreeEncoderResources();
}

void CEncoder::FreeEncoderResources() {
  // The pointer is cleared before the call, so a repeated release does not deinitialise the
  // preprocessor twice.
  if (IPicturePreprocessor* preprocessor = std::exchange(initialisedPreprocessor_, nullptr)) {
    try {
      TranslateFaults([=] { preprocessor->DeInitialise(); });
    } catch (...) {
      // The release goes on whatever the host does.
    }
  }
  resources_.reset();
}

int CEncoder::CheckSource(const SourceBuffers& source) const {
  const bool interleaved = !source.planes[1];
  // Either one interleaved buffer or three planes: {p, null, null} and {p, q, r} pass, while {p,
  // q, null} sets interleaved to false against a missing third plane and is refused.
  if (!source.planes[0] || interleaved != !source.planes[2]) return kInvalidBuffers;
  const uint32_t* offset = resources_->control.componentOffset;
  // Interleaved components share one buffer, so equal offsets would make two of them read the same
  // samples.
  if (interleaved && (offset[0] == offset[1] || offset[0] == offset[2] || offset[1] == offset[2])) {
    return kInvalidBuffers;
  }
  for (uint32_t c = 0; c < kComponentCount; ++c) {
    // The one size of an interleaved buffer is held against the minimum of each component in turn.
    if (source.bytes[interleaved ? 0 : c] < minimumBufferSizes_[c]) return kInsufficientInput;
  }
  return kOk;
}

int CEncoder::CheckAcceptance(const PictureRequest& request) const {
  if (!initialised_) return kNotInitialised;
  if (!EncodeComplete()) return kStillEncoding;
  return request.output && request.sizeWord ? kOk : kInvalidBuffers;
}

int CEncoder::EncodePicture(const SourceBuffers& source, const PictureRequest& request) {
  if ((status_ = CheckAcceptance(request)) != kOk) return status_;
  // CheckSource reads resources_, so it must follow the acceptance check.
  if ((status_ = CheckSource(source)) != kOk) return status_;
  ComponentStarts starts;
  for (uint32_t c = 0; c < kComponentCount; ++c) {
    const auto* buffer = static_cast<const uint8_t*>(source.planes[source.planes[1] ? c : 0]);
    // Offsets count samples, not bytes: an offset of 3 at two bytes per sample starts 6 bytes in.
    starts[c] = buffer + size_t{resources_->control.componentOffset[c]} * GetBytesPerSample();
  }
  return SubmitPicture(starts, source.planes, request);
}

int CEncoder::SubmitPicture(const ComponentStarts& starts, const std::array<const void*, 3>& planes,
                            const PictureRequest& request) {
  if ((status_ = CheckAcceptance(request)) != kOk) return status_;
  PictureState& picture = resources_->picture;
  PictureHandover& handover = resources_->handover;

  // The host's size word is read before the picture counts as accepted, so a fault here leaves
  // nothing for the workers or the waits.
  picture.bufferBytes = TranslateFaults([&] { return *request.sizeWord; });
  for (uint32_t c = 0; c < kComponentCount; ++c) {
    picture.componentStart[c] = static_cast<const uint8_t*>(starts[c]);
  }
  picture.output = static_cast<uint8_t*>(request.output);
  picture.sizeWord = request.sizeWord;
  picture.endOfSequence = request.endOfSequence;
  // The count before this picture: with 5 accepted so far it is number 5, and the count becomes 6.
  picture.number = handover.acceptedPictures;
  hostPlanes_ = planes;

  // The flag and the count both change ahead of startEvent. Cleared later, the flag could wipe out
  // a completion that a quick worker had already set; counted later, the picture could be missed
  // by a wait.
  handover.pictureComplete = false;
  ++handover.acceptedPictures;
  handover.startEvent.set();
  // Without EncodeAndWait, kOk means just that the picture was accepted; a worker's error then
  // comes out of WaitForCompletion.
  return request.operation == EncodeAndWait ? WaitForPicture() : kOk;
}

int CEncoder::WaitForCompletion() {
  // The assignment belongs to the last branch alone, as WaitForPicture sets status_ itself.
  return initialised_ ? WaitForPicture() : status_ = kNotInitialised;
}

void CEncoder::WaitUntilIdle() {
  const PictureHandover& handover = resources_->handover;
  for (;;) {
    // Read first: a picture that a callback submits is accepted before its own is reported.
    const uint32_t reported = handover.reportedPictures;
    // With 5 accepted and 4 reported, the wait goes on. If the callback submits another picture,
    // the counts become 6 and then 5, still unequal. Reading the accepted count first could pair
    // an old 5 with a new 5 and return too early.
    if (reported == handover.acceptedPictures) return;
    evt::wait_any(resources_->doneListener);
  }
}

int CEncoder::WaitForPicture() {
  WaitUntilIdle();
  status_ = kOk;
  // The export comes before the worker statuses, so a missing host is reported ahead of a worker's
  // error.
  if (resources_->control.variant.exportParameters) {
    IParameterExport* host = resources_->control.parameterExport;
    if (!host) return status_ = kInvalidParameterExport;
    // A copy, so that the host cannot lead the workers' pointer astray.
    PictureCodingParameters parameters = resources_->stream.codingParameters;
    TranslateFaults([&] { host->ExportParameters(&parameters); });
  }
  // The first worker in order with anything but kOk decides the result, even where IsError would
  // let the value pass.
  for (const int workerStatus : resources_->workerStatus) {
    if (workerStatus != kOk) return status_ = workerStatus;
  }
  return status_;
}

std::string CEncoder::GetLastErrorText() const { return GetErrorDescription(status_); }

}  // namespace quarn_ostel_zi4dov_encoder
