/*
 * Finds where the scan of each DCT unit must end to keep within its bit limit. The limits are
 * filled in first; then either LimitMacroBlocks walks the units together with the other workers,
 * or a caller drives BeginField and LimitUnit itself. Both ways use the same estimator, set up for
 * the field begun last.
 */
#include "bitstream/MacroBlockLimiter.h"

#include <optional>

namespace quarn_ostel_zi4dov_encoder {

CMacroBlockLimiter::CMacroBlockLimiter(const FieldContext& context)
    : context_(context), estimator_(CreateDctEstimator(context.coding, EstimatorForm::kTape)) {}

IndexRange CMacroBlockLimiter::UnitsOf(uint32_t field) const {
  const IndexRange units = context_.coding.grid.UnitsOfField(field);
  return context_.coding.worker.Contiguous(units.size()).MovedBy(units.first);
}

RangeRows CMacroBlockLimiter::UnitRows() const {
  const MacroblockGrid& grid = context_.coding.grid;
  const uint32_t counts[] = {grid.UnitsOfField(0).size(), grid.UnitsOfField(1).size()};
  return RangeRows(std::span(counts, grid.fieldCount), CodingContext::kStretchWidth);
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
  const RangeRows rows = UnitRows();
  // Empty at first, so the first stretch begins its field whichever it is; later ones do so only
  // on a change.
  std::optional<uint32_t> fieldInForce;
  Walker walker = coding.BeginWalk(Walk::kLimits, rows.PlanFor(coding.worker));
  while (const auto stretch = walker.Next()) {
    const auto [field, units] = rows.ItemsOf(*stretch);
    if (field != fieldInForce) {
      BeginField(field);
      fieldInForce = field;
    }
    // The rows number the units from 0 in each field, and the shift turns that into an index into
    // the whole picture.
    for (const uint32_t index : units.MovedBy(coding.grid.UnitsOfField(field).first)) {
      LimitUnit(coding.macroblocks[index]);
    }
  }
}

void CMacroBlockLimiter::BeginField(uint32_t field) {
  estimator_->SetFieldParameters(context_.Field(field));
}

void CMacroBlockLimiter::LimitUnit(MacroblockData& unit) {
  if (unit.dctCoded) estimator_->FindCoefficientCutoffs(unit);
}

}  // namespace quarn_ostel_zi4dov_encoder
