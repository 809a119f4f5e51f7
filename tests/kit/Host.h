// A small host of the public interface. A program that makes a Host links the library itself.
#pragma once

#include <boost/crc.hpp>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/Pictures.h"
#include "mp4enc/mp4enc.h"

namespace quarn_ostel_zi4dov_encoder::test {

using Bytes = std::vector<uint8_t>;

inline uint32_t Crc32(std::span<const uint8_t> bytes) {
  boost::crc_32_type crc;
  crc.process_bytes(bytes.data(), bytes.size());
  return crc.checksum();
}

/// Holds a picture of any format with the format's own matrices and tables.
inline constexpr uint32_t kAmpleOutputSize = 8 << 20;

struct PictureOptions {
  const ExtensionAndUserData* extension = nullptr;
  bool endOfSequence = false;
  uint32_t outputSize = kAmpleOutputSize;
  EncodingOperation operation = EncodeAndWait;
};

/// An output buffer of exactly the given size, filled with junk, and its size word.
struct Output {
  static constexpr uint8_t kJunk = 0xEE;

  explicit Output(uint32_t capacity = kAmpleOutputSize) : buffer(capacity, kJunk), size(capacity) {}
  Bytes Coded() const { return {buffer.begin(), buffer.begin() + size}; }

  Bytes buffer;
  uint32_t size;
};

/// EncodePicture and its status. `options.outputSize` plays no part.
inline int Submit(CEncoderMP4_API& encoder, const HostPicture& picture, Output& output,
                  const PictureOptions& options = {}) {
  return encoder.EncodePicture(picture.Data(0), picture.Size(0), picture.Data(1), picture.Size(1),
                               picture.Data(2), picture.Size(2), output.buffer.data(), &output.size,
                               options.extension, options.operation, options.endOfSequence);
}

/// Owns an encoder. Its own operations throw std::runtime_error unless the status is kOk; `->`
/// reaches the encoder for calls that may fail.
class Host {
 public:
  Host() = default;
  Host(uint32_t formatCode, const BasicControl& control,
       const ExtensionAndUserData* extension = nullptr) {
    Initialise(formatCode, control, extension);
  }

  void Initialise(uint32_t formatCode, const BasicControl& control,
                  const ExtensionAndUserData* extension = nullptr) {
    Require(encoder_->Initialise(formatCode, control, extension));
    control_ = control;
  }

  Bytes Encode(const HostPicture& picture, const PictureOptions& options = {}) {
    Output output(options.outputSize);
    Require(Submit(*encoder_, picture, output, options));
    Require(encoder_->WaitForCompletion());
    return output.Coded();
  }

  /// Lays the picture out in three planes, by the control record given to this object.
  Bytes Encode(const Picture& picture, const PictureOptions& options = {}) {
    return Encode(HostPicture(picture, control_), options);
  }

  CEncoderMP4_API* operator->() const { return encoder_.get(); }
  CEncoderMP4_API& operator*() const { return *encoder_; }

 private:
  void Require(int status) const {
    if (status == kOk) return;
    throw std::runtime_error("status " + std::to_string(status) + ": " + encoder_->GetLastError());
  }

  std::unique_ptr<CEncoderMP4_API, void (*)(CEncoderMP4_API*)> encoder_{createMP4encAPI(),
                                                                        destroyMP4encAPI};
  BasicControl control_{};
};

}  // namespace quarn_ostel_zi4dov_encoder::test
