// mp4enc: an encoder for the MPEG-4 Studio Profile (ISO/IEC 14496-2). Hosts include this header.
#pragma once

#include <cstdint>
#include <memory>

#include "mp4enc/Callbacks.h"
#include "mp4enc/Records.h"
#include "mp4enc/Status.h"

#define MP4ENC_EXPORT __attribute__((visibility("default")))

namespace quarn_ostel_zi4dov_encoder {
class CEncoderMP4;
class CEncoderMP4_API;
}  // namespace quarn_ostel_zi4dov_encoder

extern "C" {

/// Makes an encoder, which the caller owns. Throws std::bad_alloc when memory runs out; no other
/// call of the library throws.
MP4ENC_EXPORT quarn_ostel_zi4dov_encoder::CEncoderMP4_API* createMP4encAPI();

/// De-initialises and deletes an encoder. A null pointer is ignored.
MP4ENC_EXPORT void destroyMP4encAPI(quarn_ostel_zi4dov_encoder::CEncoderMP4_API* encoder);
}

namespace quarn_ostel_zi4dov_encoder {

/// One encoder with its own pool of workers. Use an object from one thread at a time; different
/// objects are independent. Operations that return `int` return a Status. On the encoder's own
/// workers, that is in its completion callback and its pre-processor, Initialise, DeInitialise,
/// WaitForCompletion and EncodePicture with EncodeAndWait do nothing and return at once, with
/// kCatastrophicFailure where they return a status (see Callbacks.h).
class MP4ENC_EXPORT CEncoderMP4_API {
 protected:
  CEncoderMP4_API();
  virtual ~CEncoderMP4_API();

 public:
  CEncoderMP4_API(const CEncoderMP4_API&) = delete;
  CEncoderMP4_API& operator=(const CEncoderMP4_API&) = delete;

  /// Starts a new stream and the workers that code it. A picture in flight is finished first.
  /// Without an `extension` every picture uses and carries the format's own matrices; with one, see
  /// ExtensionAndUserData for what must outlive the call.
  ///
  /// Returns kOk; kUnsupportedFormat, which leaves the encoder as it was; or one of
  /// kInvalidInitialisation, kUnsupportedProcessor, kThreadCreationFailed, kInitialisationTimeout
  /// and kCatastrophicFailure, which leave it de-initialised.
  virtual int Initialise(std::uint32_t formatCode, const BasicControl& control,
                         const ExtensionAndUserData* extension);

  /// Codes one picture, given as three planes (Y, Cb, Cr or G, B, R) with their sizes in bytes, or
  /// as one interleaved buffer with `component1` and `component2` null.
  ///
  /// `*outputSize` gives the size of `output`, which needs no alignment, and receives the number of
  /// bytes written; after an error it is unchanged. A size of 0 switches the check off: the buffer
  /// must then hold whatever the picture takes. The source buffers, the output and the size word
  /// stay the host's, but it must leave them alone until the picture is complete.
  ///
  /// `extension` is optional and adds to what is in force. With `endOfSequence` an end code follows
  /// the picture, and the next one starts a new sequence.
  ///
  /// A picture is refused with kStillEncoding, kCatastrophicFailure (never initialised),
  /// kNotInitialised, kInvalidExtensionAndUserData, kInvalidBuffers or kInsufficientInput.
  /// Otherwise EncodeAndReturn gives kOk and EncodeAndWait what WaitForCompletion would.
  virtual int EncodePicture(const void* component0, std::uint32_t size0, const void* component1,
                            std::uint32_t size1, const void* component2, std::uint32_t size2,
                            void* output, std::uint32_t* outputSize,
                            const ExtensionAndUserData* extension, EncodingOperation operation,
                            bool endOfSequence);

  /// The message for the status of the last Initialise, EncodePicture or WaitForCompletion, of
  /// those not refused on a worker. The text is static.
  virtual const char* GetLastError() const;

  /// Whether the encoder hands its decisions to an IParameterExport; false for every format code.
  virtual bool IsParameterExport() const;

  /// True when no picture is in flight; false on an object that was never initialised.
  virtual bool EncodeComplete() const;

  /// Finishes a picture in flight, stops the workers and lets go of all of the host's pointers.
  /// May be called at any time; the object can be initialised again.
  virtual void DeInitialise();

  virtual bool IsInitialised() const;

  virtual Version GetVersionNumber() const;

  /// The version as a static text.
  virtual const char* GetVersion() const;

  /// Waits for the picture submitted last and for its completion callback. Returns that picture's
  /// status, as often as it is asked: kOk, kOutputBufferTooSmall or kPictureFailed. A failed
  /// picture is no part of the stream, which carries on with the next. Without workers it returns
  /// kNotInitialised, or kCatastrophicFailure on an object that was never initialised.
  virtual int WaitForCompletion();

  // The format of the last initialisation whose control record was valid; 0 or false before it.
  virtual std::uint32_t GetPixelsPerLine() const;
  virtual std::uint32_t GetPictureLines() const;
  /// In units of 400 bit/s.
  virtual std::uint32_t GetBitRateMPEG4SP() const;
  /// 24, 25 or 30, also where the rate is divided by 1.001; half the picture rate when Is60P.
  virtual std::uint32_t GetFrameRate() const;
  virtual bool IsHorizontalHalfResolutionColour() const;
  virtual bool IsVerticalHalfResolutionColour() const;
  /// Whether the format has 50 or 60 progressive pictures a second.
  virtual bool Is60P() const;
  virtual bool IsRGB() const;
  virtual bool IsInterlace() const;

 private:
  friend CEncoderMP4_API* ::createMP4encAPI();
  friend void ::destroyMP4encAPI(CEncoderMP4_API*);

  std::unique_ptr<CEncoderMP4> front_;
  int status_ = kEncoderNotCreated;
};

}  // namespace quarn_ostel_zi4dov_encoder
