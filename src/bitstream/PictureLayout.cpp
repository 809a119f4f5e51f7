/*
 * Works out the byte offsets of a picture's parts by adding up their sizes, each field starting
 * where the one before it ends. An absent part gets the same offset as the part after it.
 */
#include "bitstream/PictureLayout.h"

#include <limits>

namespace quarn_ostel_zi4dov_encoder {
namespace {

bool EndCodeDue(const CodingContext& context, uint32_t field) {
  const bool isLastField = field + 1 == context.grid.fieldCount;
  return (context.control.flags & SequencePerField) ||
         (isLastField && context.picture.endOfSequence);
}

}  // namespace

bool SequenceHeadersDue(const CodingContext& context, const StreamState& stream, uint32_t field) {
  return (context.control.flags & (RepeatSequenceHeaders | SequencePerField)) ||
         (field == 0 && !stream.sequenceStarted);
}

PictureLayout LayOutPicture(const CodingContext& context, const HeaderStore& headers,
                            const StreamState& stream,
                            const std::array<FieldSizes, kMaxFields>& sizes) {
  const uint64_t buffer = context.picture.bufferBytes;
  const bool padded = buffer != 0 && (context.control.flags & PadToBufferSize);

  PictureLayout layout{.fields = {}, .size = 0, .fits = true};
  for (uint32_t f = 0; f < context.grid.fieldCount; ++f) {
    FieldLayout& field = layout.fields[f];
    field.start = layout.size;
    field.pictureHeader =
        field.start + (SequenceHeadersDue(context, stream, f) ? headers.sequenceHeaders.size : 0);
    field.macroblockData =
        field.pictureHeader + headers.pictureHeader.size + sizes[f].headerDataBits / 8;
    field.endCode = field.macroblockData + sizes[f].macroblockBits / 8;
    field.padding = field.endCode + (EndCodeDue(context, f) ? kStartCodeBytes : 0);
    // Each field gets an equal share of a padded buffer: 1001 bytes for two fields give ends at
    // 500 and 1001.
    field.end = padded ? buffer * (f + 1) / context.grid.fieldCount : field.padding;
    // A first field whose parts reach byte 520 of a 500-byte share fails here, even if the second
    // would leave room.
    layout.fits &= field.padding <= field.end;
    layout.size = field.end;
  }
  // A buffer size of 0 means that none was given, and the total must then still fit 32 bits.
  layout.fits &= layout.size <= (buffer != 0 ? buffer : std::numeric_limits<uint32_t>::max());
  return layout;
}

}  // namespace quarn_ostel_zi4dov_encoder
