#pragma once

#include <array>
#include <cstdint>

#include "bitstream/TablesInForce.h"
#include "records/CodingContext.h"

namespace quarn_ostel_zi4dov_encoder {

using PictureFieldParameters = std::array<FieldCodingParameters, kMaxFields>;

/// What the stages after the picture analysis see: the picture, and how the rate control has
/// settled its fields.
struct FieldContext {
  const CodingContext& coding;
  const TablesInForce& tables;
  const PictureFieldParameters& fieldParameters;

  FieldCoding Field(uint32_t field) const { return tables.Coding(field, fieldParameters[field]); }
};

}  // namespace quarn_ostel_zi4dov_encoder
