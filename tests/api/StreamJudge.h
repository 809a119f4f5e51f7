// Judges coded pictures against their sources, with the test decoder.
#pragma once

#include "kit/Decoder.h"
#include "kit/Host.h"

namespace quarn_ostel_zi4dov_encoder::test {

/// Receives the pictures of one stream in order.
class StreamJudge {
 public:
  /// Decodes the picture and fails the running test unless
  ///  - it decodes alike in stream order and right after the sequence headers;
  ///  - its DPCM macroblocks equal the source, which has the coded bit depth;
  ///  - in a sample of its DCT blocks, each coefficient was dropped or is within the quantiser's
  ///    error of the source's. Hence the stream carries the matrices that quantised it.
  DecodedPicture Judge(const Bytes& coded, const Picture& source);

 private:
  Decoder decoder_;
  Bytes sequenceHeaders_;
};

/// The number of DCT macroblocks in all fields.
size_t CountDct(const DecodedPicture& decoded);

}  // namespace quarn_ostel_zi4dov_encoder::test
