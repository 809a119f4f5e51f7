// The statuses that the encoder's operations return.
#pragma once

namespace quarn_ostel_zi4dov_encoder {

/// Negative values are errors, 0 is success and positive values are notices.
/// CEncoderMP4_API::GetLastError gives the message of each.
enum Status : int {
  kOk = 0,
  kWarning = 1,        ///< Returned by no operation.
  kStillEncoding = 2,  ///< The previous picture is in flight; submit again later.
  /// Never initialised, a call on one of the encoder's own workers that would wait for it, or a
  /// failure without a status of its own.
  kCatastrophicFailure = -1,
  kInvalidInitialisation = -2,  ///< A value out of range in a record, or no memory to set up.
  kInitialisationTimeout = -8,  ///< The workers were not ready within 20 seconds.
  kInvalidParameterImport = -9,
  kInvalidParameterExport = -10,
  kUnsupportedFormat = -11,  ///< Unknown format code.
  kEncoderNotCreated = -12,  ///< Also the status of an object that has not been used yet.
  kThreadCreationFailed = -13,
  kUnsupportedFormatRecord = -14,
  /// A picture's record names no or an unusable table, or user data with a start code's zeros.
  kInvalidExtensionAndUserData = -15,
  kPictureFailed = -16,  ///< A worker failed, for instance in the pre-processor.
  kOutputBufferTooSmall = -17,
  kNotInitialised = -18,
  kInsufficientInput = -19,  ///< A source buffer is smaller than the picture.
  kInvalidBuffers = -20,     ///< A missing buffer or size word, or contradictory offsets.
  kUnsupportedProcessor = -21,
};

}  // namespace quarn_ostel_zi4dov_encoder
