// The test decoder's macroblock layer.
#pragma once

#include "kit/Decoder.h"

namespace quarn_ostel_zi4dov_encoder::test {

/// Decodes all slices of a field, whose header values and matrices `field` holds, into
/// `field.macroblocks` and the field's lines of `picture`. Stops right after the last macroblock.
void ReadSlices(BitReader& reader, const DecodedSequence& sequence, const AcTables& acTables,
                DecodedField& field, Picture& picture);

}  // namespace quarn_ostel_zi4dov_encoder::test
