#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "mp4enc/Records.h"
#include "records/ControlRecord.h"
#include "records/FormatRecord.h"

namespace quarn_ostel_zi4dov_encoder {

/// Three planes; or one interleaved buffer, the other two null.
struct SourceBuffers {
  std::array<const void*, 3> planes;
  std::array<uint32_t, 3> bytes;
};

/// The first sample of each component.
using ComponentStarts = std::array<const void*, 3>;

/// What to do with a picture.
struct PictureRequest {
  void* output;
  uint32_t* sizeWord;
  EncodingOperation operation;
  bool endOfSequence;
};

/// One encoder with its workers. All operations belong to the host's thread and, unless they say
/// otherwise, return a Status, which GetLastStatus repeats.
class IEncoder {
 public:
  virtual ~IEncoder() = default;

  /// Copies the format and control records. `extension` serves every picture and must outlive the
  /// initialisation; the caller may change its per-field entries while no picture is in flight.
  /// If this throws, the caller must de-initialise.
  virtual int Initialise(const FormatRecord& format, const ControlRecord& control,
                         ExtensionAndUserData& extension, float timeoutSeconds) = 0;

  /// Finishes a picture in flight, then stops the workers and frees the resources.
  virtual void DeInitialise() = 0;

  /// Checks the buffers and submits the picture.
  virtual int EncodePicture(const SourceBuffers& source, const PictureRequest& request) = 0;

  /// `planes` are only shown to the host's pre-processor.
  virtual int SubmitPicture(const ComponentStarts& starts, const std::array<const void*, 3>& planes,
                            const PictureRequest& request) = 0;

  virtual int GetLastStatus() const = 0;
  virtual std::string GetLastErrorText() const = 0;
  virtual bool EncodeComplete() const = 0;
  virtual bool IsInitialised() const = 0;
  virtual int WaitForCompletion() = 0;

  /// Whether the calling thread is one of this encoder's workers, which a host reaches from its
  /// callbacks and which none of the calls that wait for a picture may block. Any thread may ask.
  virtual bool IsOwnWorkerThread() const = 0;

 protected:
  virtual int AllocateEncoderResources(const FormatRecord& format, const ControlRecord& control,
                                       ExtensionAndUserData& extension) = 0;
  virtual void FreeEncoderResources() = 0;
};

}  // namespace quarn_ostel_zi4dov_encoder
