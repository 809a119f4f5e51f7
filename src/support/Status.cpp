/*
 * Turns a status code into a fixed English message, which RaiseStatus also gives to the exception
 * it throws.
 */
#include "support/Status.h"

namespace quarn_ostel_zi4dov_encoder {

// The result points to a string literal: it stays valid for the whole run, and the caller must not
// free or change it.
const char* GetErrorDescription(int status) {
  // The switch is on a plain int, so the compiler does not point out an enumerator without a case;
  // a new status needs its own line here.
  switch (status) {
    case kOk: return "OK";
    case kWarning: return "Warning";
    case kStillEncoding: return "Still encoding the previous picture, please try again later";
    case kCatastrophicFailure: return "Catastrophic failure";
    case kInvalidInitialisation: return "Invalid argument for encoder initialisation";
    case kInitialisationTimeout: return "Encoder initialisation timeout";
    case kInvalidParameterImport: return "Invalid argument for Parameter Import rate control";
    case kInvalidParameterExport: return "Invalid argument for Parameter Export";
    case kUnsupportedFormat: return "Unsupported format";
    case kEncoderNotCreated: return "Operation failed due to encoder was not created";
    case kThreadCreationFailed: return "Unable to create encoder thread(s)";
    case kUnsupportedFormatRecord: return "Unsupported format for ZIrA encoder";
    case kInvalidExtensionAndUserData:
      return "Invalid extension and user data for encoding picture";
    case kPictureFailed: return "Pre-process failed";
    case kOutputBufferTooSmall: return "Output buffer too small for encoded bitstream";
    case kNotInitialised: return "The attempted operation failed. Encoder has not been initialised";
    case kInsufficientInput: return "Insufficient input video data to encode";
    case kInvalidBuffers: return "Invalid input video buffer parameters";
    case kUnsupportedProcessor:
      return "This machine does not meet the minimum required specification";
    // Any other number ends here, so the result is never null and RaiseStatus can build its
    // exception text from it.
    default: return "Error description not found";
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
