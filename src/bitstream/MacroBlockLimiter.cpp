#include "bitstream/MacroBlockLimiter.h"

namespace quarn_ostel_zi4dov_encoder {

CMacroBlockLimiter::CMacroBlockLimiter(const FieldContext& context)
    : context_(context), estimator_(CreateDctEstimator(context.coding, EstimatorForm::kTape)) {}

IndexRange CMacroBlockLimiter::UnitsOf(uint32_t field) const {
  const IndexRange units = context_.coding.grid.UnitsOfField(field);
  return context_.coding.worker.Contiguous(units.size()).MovedBy(units.first);
}

void CMacroBlockLimiter::SetMacroBlockLimits() {
  const CodingContext& coding = context_.coding;
  for (uint32_t field = 0; field < coding.grid.fieldCount; ++field) {
    for (const uint32_t index : UnitsOf(field)) {
      coding.macroblocks[index].bitLimit = coding.format.macroblockBitLimit;
    }
  }
}

void CMacroBlockLimiter::LimitMacroBlocks() {
  const CodingContext& coding = context_.coding;
  for (uint32_t field = 0; field < coding.grid.fieldCount; ++field) {
    estimator_->SetFieldParameters(context_.Field(field));
    for (const uint32_t index : UnitsOf(field)) {
      MacroblockData& unit = coding.macroblocks[index];
      if (unit.dctCoded) estimator_->FindCoefficientCutoffs(unit);
    }
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
