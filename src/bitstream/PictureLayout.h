// Where the parts of a coded picture go in the host's buffer.
#pragma once

#include <array>
#include <cstdint>

#include "bitstream/DecoderTables.h"
#include "bitstream/HeaderWriter.h"
#include "records/CodingContext.h"

namespace quarn_ostel_zi4dov_encoder {

/// What a decoder has received so far. Only pictures that reach the host count, so whatever a
/// failed picture should have brought comes with the next one.
struct StreamState {
  bool sequenceStarted = false;
  DecoderTables tables;
};

bool SequenceHeadersDue(const CodingContext& context, const StreamState& stream, uint32_t field);

/// Byte offsets in the output, in order. A part that is absent is empty.
struct FieldLayout {
  uint64_t start;  ///< Of the sequence headers.
  uint64_t pictureHeader;
  uint64_t macroblockData;  ///< After the picture header, the extensions and the user data.
  uint64_t endCode;
  uint64_t padding;
  uint64_t end;
};

struct PictureLayout {
  std::array<FieldLayout, kMaxFields> fields;
  uint64_t size;  ///< What the size word receives.
  bool fits;      ///< Whether the host's buffer holds it; if not, nothing may be written.
};

/// The sizes of a field's parts that change from picture to picture.
struct FieldSizes {
  uint64_t headerDataBits;
  uint64_t macroblockBits;
};

PictureLayout LayOutPicture(const CodingContext& context, const HeaderStore& headers,
                            const StreamState& stream,
                            const std::array<FieldSizes, kMaxFields>& sizes);

}  // namespace quarn_ostel_zi4dov_encoder
