/*
 * Stands between the host and the encoder variants: it picks the variant, keeps its own format and
 * extension records for the encoder to use, and turns exceptions and translated faults into status
 * codes. Both ways of initialising stop the old encoder first and clean up after a failure; the
 * simpler one builds a control record from a format row and hands it to the other. For each
 * picture the host's extension is merged into the kept one, which must wait until the previous
 * picture is complete, and the request then goes to the encoder. The result stays in status_ for
 * GetLastError.
 */
#include "encoder/EncoderMP4.h"

#include <array>
#include <cstdio>

#include "encoder/EncoderVariants.h"
#include "records/ExtensionRecords.h"
#include "records/FormatTable.h"
#include "support/Status.h"
#include "support/platform/FaultTranslation.h"
#include "support/platform/FloatDctKit.h"
#include "support/platform/Processor.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using quarn_ostel_zi4dov_codec::InstallSeTranslator;
using quarn_ostel_zi4dov_codec::TranslateFaults;

constexpr float kStartTimeoutSeconds = 20.0f;

/// For the operations that have no status of their own to fail with.
template <class Result, class Operation>
Result OrElse(Result failure, const char* name, Operation operation) noexcept {
  // Nothing thrown by the operation gets past this point, which lets the destructor go through
  // DeInitialise.
  try {
    return operation();
  } catch (...) {
    std::fprintf(stderr, "CEncoderMP4::%s() caught general exception!\n", name);
    return failure;
  }
}

std::unique_ptr<IEncoder> MakeEncoder(uint32_t variant) {
  switch (variant) {
    case kVariantTape: return std::make_unique<CEncoderTARVEX>();
    case kVariantExtendedTape: return std::make_unique<CEncoderExtendedTARVEX>();
    case kVariantNonTape: return std::make_unique<CEncoderNonTapeTARVEX>();
    case kVariantFast: return std::make_unique<CEncoderFast>();
    case kVariantFaster: return std::make_unique<CEncoderFaster>();
    case kVariantFastest: return std::make_unique<CEncoderFastest>();
    case kVariantParameterImport: return std::make_unique<CEncoderParameterImport>();
    // Null for an unknown variant, which InitialiseEncoder reports as kEncoderNotCreated.
    default: return nullptr;
  }
}

/// The most bytes that the picture may take, by its size word if it has one.
uint64_t OutputBytes(const PictureRequest& request) {
  // A size of 0 and a missing size word both give kLargestPicture. The missing word is not
  // accepted by this: the encoder's CheckAcceptance turns it down later. The read goes to host
  // memory, so call this from inside Settle, where a fault is translated.
  const uint32_t size = request.sizeWord ? *request.sizeWord : 0;
  return size != 0 ? size : kLargestPicture;
}

}  // namespace

CEncoderMP4::CEncoderMP4() {
  if (IsGenuineIntel()) InitialiseFloatDctKit();
}

// Stops the workers while the records they read, extension_ and format_, still exist.
CEncoderMP4::~CEncoderMP4() { CEncoderMP4::DeInitialise(); }

template <class Operation>
int CEncoderMP4::Settle(Operation operation) {
  // Cleared first, so that an error left by an earlier call is not taken for this one's below.
  status_ = kOk;
  try {
    InstallSeTranslator();
    status_ = TranslateFaults(operation);
  } catch (...) {
    // After an exception the most specific error wins: one that the operation had already put in
    // status_, then the encoder's own, then kCatastrophicFailure. If a worker thread cannot be
    // created, for example, status_ is still kOk here and the encoder supplies
    // kThreadCreationFailed.
    if (!IsError(status_) && encoder_) status_ = encoder_->GetLastStatus();
    if (!IsError(status_)) status_ = kCatastrophicFailure;
  }
  return status_;
}

template <class Operation>
int CEncoderMP4::SettleInitialisation(Operation operation) {
  DeInitialise();  // A picture in flight still reads the records that are about to change.
  // Releases whatever a failed start left behind. DeInitialise does not touch this class's
  // status_, so the error survives, although the encoder's own status returns to kOk. Initialise
  // nests one of these calls in another; the repeated DeInitialise then finds nothing left to
  // stop.
  if (IsError(Settle(operation))) DeInitialise();
  return status_;
}

int CEncoderMP4::Initialise(uint32_t formatRow, const BasicControl* control,
                            const ExtensionAndUserData* extension) {
  return SettleInitialisation([&]() -> int {
    FormatRecord format;
    if (!LoadFormatRecord(formatRow, &format)) return kUnsupportedFormatRecord;
    if (!control) return kInvalidInitialisation;
    // The variant follows from the format's class; a caller that wants to choose it uses
    // InitialiseEncoder.
    const ControlRecord record{*control, VariantRecordTable[GetFormatClass(format)]};
    const ExtensionAndUserData defaults = MakeDefaultExtensionAndUserData(formatRow);
    // Null is replaced here by the defaults for this format row, so InitialiseEncoder's own
    // fallback for null serves its direct callers.
    return InitialiseEncoder(&record, &format, extension ? extension : &defaults);
  });
}

int CEncoderMP4::InitialiseEncoder(const ControlRecord* control, const FormatRecord* format,
                                   const ExtensionAndUserData* extension) {
  return SettleInitialisation([&]() -> int {
    if (!HasSSE2()) return kUnsupportedProcessor;
    if (!control || !format || !ValidateControl(*control, *format)) return kInvalidInitialisation;
    format_ = *format;
    isParameterExport_ = control->variant.exportParameters;

    extension_ =
        extension ? AdoptExtensionAndUserData(*extension) : MakeStandardExtensionAndUserData();
    // The check is made on the adopted copy, which is what the encoder will be given.
    if (!IsUsableExtension(extension_, format_)) return kInvalidInitialisation;
    if (!CreateEncoder(control->variant.encoderVariant)) return kEncoderNotCreated;
    // The encoder receives the members rather than the caller's records, since later pictures are
    // merged into this same extension_.
    return encoder_->Initialise(format_, *control, extension_, kStartTimeoutSeconds);
  });
}

bool CEncoderMP4::CreateEncoder(uint32_t variant) {
  // The previous encoder is destroyed by this assignment, so it must have been stopped already, as
  // SettleInitialisation does. For an unknown variant encoder_ ends up null.
  encoder_ = MakeEncoder(variant);
  return encoder_ != nullptr;
}

void CEncoderMP4::DeInitialise() {
  OrElse(false, "DeInitialise", [this] {
    // The encoder is stopped but kept. A picture sent afterwards is then refused by it with
    // kNotInitialised, provided its extension merges, instead of meeting the null check in
    // MergeAndSubmit.
    if (encoder_) encoder_->DeInitialise();
    return true;
  });
}

template <class Submit>
int CEncoderMP4::MergeAndSubmit(const ExtensionAndUserData* extension,
                                const PictureRequest& request, Submit submit) {
  return Settle([&]() -> int {
    if (!encoder_) return kCatastrophicFailure;
    // Must come before the merge, which writes to the extension_ that a picture in flight may
    // still be reading.
    if (!encoder_->EncodeComplete()) return kStillEncoding;
    status_ = kCatastrophicFailure;  // Stands if the host's record cannot be read.
    status_ =
        CopyPictureExtensionAndUserData(extension, &extension_, format_, OutputBytes(request));
    // A merge status that is not an error gives way to the result of the submission.
    return IsError(status_) ? status_ : submit();
  });
}

int CEncoderMP4::EncodePicture(const SourceBuffers& source, const PictureRequest& request,
                               const ExtensionAndUserData* extension) {
  return MergeAndSubmit(extension, request,
                        [&] { return encoder_->EncodePicture(source, request); });
}

int CEncoderMP4::SubmitPicture(const ComponentStarts& starts, const PictureRequest& request,
                               const ExtensionAndUserData* extension) {
  // No separate base planes are given on this path, so the component starts also serve as the
  // planes shown to the preprocessor.
  return MergeAndSubmit(extension, request,
                        [&] { return encoder_->SubmitPicture(starts, starts, request); });
}

int CEncoderMP4::WaitForCompletion() {
  InstallSeTranslator();
  // The type is named because deduction would take it from the constant instead of int. Unlike
  // Settle, this reports an exception as kCatastrophicFailure whatever the encoder's last status
  // is.
  return status_ = OrElse<int>(kCatastrophicFailure, "WaitForCompletion", [this]() -> int {
           return encoder_ ? encoder_->WaitForCompletion() : kCatastrophicFailure;
         });
}

bool CEncoderMP4::EncodeComplete() const {
  // False when there is no encoder at all, whereas an encoder without resources counts as
  // complete.
  return OrElse(false, "EncodeComplete", [this] { return encoder_ && encoder_->EncodeComplete(); });
}

bool CEncoderMP4::IsInitialised() const {
  return OrElse(false, "IsInitialised", [this] { return encoder_ && encoder_->IsInitialised(); });
}

Version CEncoderMP4::GetVersionNumber() {
  return {MP4ENC_VERSION_MAJOR, MP4ENC_VERSION_MINOR, MP4ENC_VERSION_BUILD, 0};
}

const char* CEncoderMP4::GetVersion() {
  // Formatted once, on the first call; the static buffer keeps the returned pointer valid
  // afterwards.
  static const auto text = [] {
    const Version version = GetVersionNumber();
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%d.%d.%d.%d", version.major, version.minor,
                  version.build, version.revision);
    return buffer;
  }();
  return text.data();
}

const char* CEncoderMP4::GetLastError() const { return GetErrorDescription(status_); }

}  // namespace quarn_ostel_zi4dov_encoder
