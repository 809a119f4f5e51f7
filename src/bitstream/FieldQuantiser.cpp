#include "bitstream/FieldQuantiser.h"

#include <algorithm>

#include "records/QuantiserScale.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

void FillSteps(const uint8_t* matrix, uint32_t scale, float rounding, BlockQuantiser& out) {
  // Exact: the largest step is 255 * 112 * 8.
  for (uint32_t i = 0; i < kBlockSize; ++i) {
    out.step[i] = static_cast<float>(matrix[i] * static_cast<int>(scale));
  }
  out.step[0] = 1;
  for (uint32_t i = 0; i < kBlockSize; ++i) out.reciprocal[i] = 1 / out.step[i];
  for (uint32_t i = 0; i < kBlockSize; ++i) {
    // One short of the true bound, which leaves room for the rounding of the quotient.
    const int bound = static_cast<int>(out.step[i] * (1 - rounding)) - 1;
    out.deadZone[i] = static_cast<uint16_t>(std::clamp(bound, 0, 32766));
  }
  out.rounding = rounding;
}

}  // namespace

void FieldQuantiser::BeginField(const FieldCoding& field) {
  const FormatRecord& format = context_.format;
  const bool rounds = GetQuantiserRoundingMode(format, context_.control.variant) == 1;
  const int sixtyFourths =
      rounds ? 32 - format.acRoundingReduction[field.parameters.dctPrecision] : 0;
  field_ = field;
  rounding_ = static_cast<float>(sixtyFourths) / 64;
  prepared_.reset();
}

void FieldQuantiser::Build(uint32_t code) {
  const uint32_t scale = QuantiserScale(code, field_.parameters.qScaleType)
                         << (3 - field_.parameters.dctPrecision);
  FillSteps(field_.tables.lumaMatrix, scale, rounding_, luma_[code]);
  if (!context_.format.isRGB) {
    FillSteps(field_.tables.chromaMatrix, scale, rounding_, chroma_[code]);
  }
  prepared_.set(code);
}

}  // namespace quarn_ostel_zi4dov_encoder
