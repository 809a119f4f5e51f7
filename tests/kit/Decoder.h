// A plain Studio Profile decoder for intra pictures: the judge of what the encoder writes. It
// shares no code and no table with the encoder, and takes nothing on trust.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kit/BitReader.h"
#include "kit/DecoderTables.h"
#include "kit/Pictures.h"

namespace quarn_ostel_zi4dov_encoder::test {

/// Without trailing zero bytes, which cannot be told from stuffing.
using UserData = std::vector<uint8_t>;

/// The extensions and user data behind a video object layer header or a picture header.
struct DecodedExtensions {
  bool loadsLumaMatrix = false;
  bool loadsChromaMatrix = false;
  bool loadsAcTables = false;
  UserData userData;
};

struct DecodedSequence {
  uint32_t profileAndLevel = 0;
  PictureFormat format;
  bool progressive = true;
  bool rgb = false;
  uint32_t frameRateCode = 0;
  uint32_t bitRate = 0;  ///< In units of 400 bit/s.
  uint32_t vbvBufferSize = 0;
  uint32_t vbvOccupancy = 0;
  UserData sequenceUserData;
  UserData objectUserData;
  DecodedExtensions layer;
};

struct DecodedMacroblock {
  bool startsSlice = false;
  bool dct = false;                         ///< Otherwise DPCM.
  bool sendsQuantiser = false;              ///< DCT: the code stands in the macroblock's header.
  uint32_t quantiserScaleCode = 0;          ///< DCT.
  uint32_t largestLevel = 0;                ///< DCT: the largest magnitude of an AC level.
  uint32_t dpcmDirection = 0;               ///< DPCM.
  std::array<uint32_t, 3> dpcmParameter{};  ///< DPCM.
  uint32_t bits = 0;                        ///< With its own header, without the slice's.
};

/// A field, or a progressive frame.
struct DecodedField {
  bool hasSequenceHeaders = false;
  bool hasEndCode = false;
  uint32_t temporalReference = 0;
  uint32_t vopStructure = 0;  ///< 1: top field. 2: bottom field. 3: frame.
  uint32_t dctPrecision = 0;
  uint32_t intraDcPrecision = 0;
  uint32_t qScaleType = 0;
  DecodedExtensions extensions;

  // What was in force.
  Matrix lumaMatrix{};
  Matrix chromaMatrix{};

  // Byte offsets into the coded picture.
  size_t begin = 0;               ///< Of the first start code.
  size_t pictureHeaderBegin = 0;  ///< The same, but past any sequence headers.
  size_t slicesBegin = 0;         ///< Of the first slice's start code.
  size_t end = 0;                 ///< Past the last macroblock or the end code; only zeros follow.

  std::vector<DecodedMacroblock> macroblocks;  ///< Row by row.
};

struct DecodedPicture {
  Picture picture;
  DecodedSequence sequence;  ///< The last sequence headers, with this picture or before it.
  std::vector<DecodedField> fields;
};

/// Decodes the pictures of a stream in order. Sequence headers bring back the standard's default
/// matrices and tables; what an extension loads stays until the next load or sequence headers, and
/// a luma matrix replaces the chroma matrix too. Components 1 and 2 take the chroma matrix, in RGB
/// as well. A copy carries on from the same state.
class Decoder {
 public:
  /// `bytes` are one whole picture and its padding, if any. Throws StreamError.
  DecodedPicture Decode(std::span<const uint8_t> bytes);

 private:
  DecodedField ReadField(BitReader& reader, uint32_t fieldIndex, DecodedPicture& decoded);
  void ReadSequenceHeaders(BitReader& reader);
  DecodedExtensions ReadExtensions(BitReader& reader);
  void ReadMatrixExtension(BitReader& reader, DecodedExtensions& extensions);

  std::optional<DecodedSequence> sequence_;  ///< None before the first headers and after an end.
  Matrix lumaMatrix_{};
  Matrix chromaMatrix_{};
  AcTables acTables_;
};

}  // namespace quarn_ostel_zi4dov_encoder::test
