// The interfaces that a host may implement and name in its BasicControl. The encoder never owns or
// deletes such an object.
//
// PictureEncoded and PreprocessPicture run on the encoder's own workers, which the encoder needs
// to finish the picture. So there, its Initialise, DeInitialise, WaitForCompletion and
// EncodePicture with EncodeAndWait return at once and change nothing, not even what GetLastError
// reports; all but DeInitialise return kCatastrophicFailure. EncodePicture with EncodeAndReturn
// and every other call work as on the host's thread, as do the calls of any other encoder. The
// encoder must not be destroyed there.
#pragma once

#include <cstdint>

#include "mp4enc/Records.h"

namespace quarn_ostel_zi4dov_encoder {

/// A worker's view of the encoder; opaque to hosts.
struct ThreadData;

class IEncodeCompleteCallback {
 public:
  virtual ~IEncodeCompleteCallback() = default;

  /// Called on a worker thread after every picture, also one that failed. Pictures count from 0 at
  /// each initialisation. The output and the size word are final, and the encoder already accepts
  /// the next picture with EncodeAndReturn (or answers kNotInitialised, once it is being
  /// de-initialised). The calls that would wait for this worker are refused, as said above. An
  /// exception that it throws is dropped.
  virtual void PictureEncoded(std::uint32_t pictureNumber) = 0;
};

/// Lets the host work on each picture, on the encoder's workers, before it is coded.
class IPicturePreprocessor {
 public:
  virtual ~IPicturePreprocessor() = default;

  /// Called by all workers at once; none reads the picture before all have returned. An exception
  /// fails the picture with kPictureFailed. The calls that would wait for the workers are refused,
  /// as said above.
  virtual void PreprocessPicture(std::uint32_t workerIndex, ThreadData* threadData) = 0;

  /// Called during the encoder's initialisation. While a picture is being coded, the three
  /// addresses hold the buffer pointers that were given to EncodePicture with it.
  virtual void Initialise(std::uint32_t workerCount, const void** plane0, const void** plane1,
                          const void** plane2) = 0;

  /// Called once for each call of Initialise, when no worker runs any more.
  virtual void DeInitialise() = 0;
};

/// Supplies the coding decisions of each picture to an encoder that imports them.
class IParameterImport {
 public:
  virtual ~IParameterImport() = default;
  virtual void Reserved1() {}
  virtual void Reserved2() {}

  /// Fills in the record and its entries, on the thread that submits the picture.
  virtual void ImportParameters(PictureCodingParameters* parameters) = 0;
};

/// Receives the coding decisions of each picture from an encoder that exports them.
class IParameterExport {
 public:
  virtual ~IParameterExport() = default;
  virtual void Reserved1() {}
  virtual void Reserved2() {}

  /// Called on the thread that waits for the picture. The record is valid during the call.
  virtual void ExportParameters(PictureCodingParameters* parameters) = 0;
};

}  // namespace quarn_ostel_zi4dov_encoder
