/*
 * Puts a plain object in front of the encoder: two free functions create and destroy it, and its
 * methods forward to the CEncoderMP4 that it owns through front_. Calls that would wait for the
 * encoder's worker are turned away when made on that worker, where they could never finish.
 * Initialise, EncodePicture and WaitForCompletion leave their result in status_, from which
 * GetLastError takes its text. The format queries read the record that front_ holds at the time of
 * the call.
 */
#include "encoder/EncoderMP4.h"
#include "mp4enc/mp4enc.h"
#include "records/FormatTable.h"
#include "support/Status.h"

// The one place where ownership crosses the library's border as a plain pointer.
quarn_ostel_zi4dov_encoder::CEncoderMP4_API* createMP4encAPI() {
  return new quarn_ostel_zi4dov_encoder::CEncoderMP4_API;
}

// A null pointer is allowed, as delete ignores it.
void destroyMP4encAPI(quarn_ostel_zi4dov_encoder::CEncoderMP4_API* encoder) { delete encoder; }

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// What a call gets that would wait for the encoder's own worker, on which it was made. It is not
/// kept as the last status, since the host's thread may be using the object at the same time.
constexpr int kRefusedOnWorker = kCatastrophicFailure;

}  // namespace

CEncoderMP4_API::CEncoderMP4_API() : front_(std::make_unique<CEncoderMP4>()) {}

// Defined here, where EncoderMP4.h makes CEncoderMP4 a complete type, which the unique_ptr needs
// in order to delete it.
CEncoderMP4_API::~CEncoderMP4_API() = default;

int CEncoderMP4_API::Initialise(uint32_t formatCode, const BasicControl& control,
                                const ExtensionAndUserData* extension) {
  // The check comes before everything else, so a refused call leaves both status_ and the encoder
  // as they were. An unsupported format is recorded in status_, but front_ is not called for it.
  if (front_->IsOwnWorkerThread()) return kRefusedOnWorker;
  const std::optional<uint32_t> row = FindFormatRow(formatCode, IsQuantiserPatternMode(control));
  return status_ = row ? front_->Initialise(*row, &control, extension) : kUnsupportedFormat;
}

int CEncoderMP4_API::EncodePicture(const void* component0, uint32_t size0, const void* component1,
                                   uint32_t size1, const void* component2, uint32_t size2,
                                   void* output, uint32_t* outputSize,
                                   const ExtensionAndUserData* extension,
                                   EncodingOperation operation, bool endOfSequence) {
  // Just the waiting operation is refused; the others go through to front_ even from the encoder's
  // own worker.
  if (operation == EncodeAndWait && front_->IsOwnWorkerThread()) return kRefusedOnWorker;
  return status_ =
             front_->EncodePicture({{component0, component1, component2}, {size0, size1, size2}},
                                   {output, outputSize, operation, endOfSequence}, extension);
}

int CEncoderMP4_API::WaitForCompletion() {
  if (front_->IsOwnWorkerThread()) return kRefusedOnWorker;
  return status_ = front_->WaitForCompletion();
}

void CEncoderMP4_API::DeInitialise() {
  // With no result to return, a call from the encoder's own worker is silently ignored. status_
  // keeps its value either way.
  if (!front_->IsOwnWorkerThread()) front_->DeInitialise();
}

// A refusal on the worker is not stored, so the text still describes the last call that got
// through to a result.
const char* CEncoderMP4_API::GetLastError() const { return GetErrorDescription(status_); }
bool CEncoderMP4_API::IsParameterExport() const { return front_->IsParameterExport(); }
bool CEncoderMP4_API::EncodeComplete() const { return front_->EncodeComplete(); }
bool CEncoderMP4_API::IsInitialised() const { return front_->IsInitialised(); }
Version CEncoderMP4_API::GetVersionNumber() const { return CEncoderMP4::GetVersionNumber(); }
const char* CEncoderMP4_API::GetVersion() const { return CEncoderMP4::GetVersion(); }

uint32_t CEncoderMP4_API::GetPixelsPerLine() const { return front_->Format().pixelsPerLine; }
uint32_t CEncoderMP4_API::GetPictureLines() const { return front_->Format().pictureLines; }
uint32_t CEncoderMP4_API::GetBitRateMPEG4SP() const { return front_->Format().bitRate; }
uint32_t CEncoderMP4_API::GetFrameRate() const { return front_->Format().frameRate; }
bool CEncoderMP4_API::Is60P() const { return front_->Format().is60P; }
bool CEncoderMP4_API::IsRGB() const { return front_->Format().isRGB; }
bool CEncoderMP4_API::IsInterlace() const { return front_->Format().isInterlace; }

bool CEncoderMP4_API::IsHorizontalHalfResolutionColour() const {
  return front_->Format().isHorizontalHalfResolutionColour;
}

bool CEncoderMP4_API::IsVerticalHalfResolutionColour() const {
  return front_->Format().isVerticalHalfResolutionColour;
}

}  // namespace quarn_ostel_zi4dov_encoder
