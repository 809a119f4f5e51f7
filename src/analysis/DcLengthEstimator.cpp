#include "analysis/DcLengthEstimator.h"

#include <algorithm>

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// The slices of each field, handed out in stretches of about CodingContext::kStretchWidth units.
RangeRows SliceRows(const MacroblockGrid& grid, uint32_t length) {
  const auto slices = [&](uint32_t field) {
    return (grid.UnitsOfField(field).size() + length - 1) / length;
  };
  const uint32_t counts[] = {slices(0), slices(1)};
  return RangeRows(std::span(counts, grid.fieldCount),
                   std::max(CodingContext::kStretchWidth / length, 1u));
}

}  // namespace

void CDCLengthEstimator::EstimateDCLength(bool /*allMacroblocks*/) {
  EstimateSlices(true, Keeping::kNone);
}

void CDCLengthEstimator::SaveAndEstimateDCLength() { EstimateSlices(true, Keeping::kSave); }

void CDCLengthEstimator::RestoreAndEstimateDCLength() { EstimateSlices(false, Keeping::kRestore); }

void CDCLengthEstimator::EstimateSlices(bool allMacroblocks, Keeping keeping) {
  const CodingContext& coding = context_.coding;
  const uint32_t length = coding.format.macroblocksPerSlice;
  const RangeRows rows = SliceRows(coding.grid, length);
  Walker walker = coding.BeginWalk(Walk::kDcLengths, rows.PlanFor(coding.worker));
  while (const auto stretch = walker.Next()) {
    const auto [field, slices] = rows.ItemsOf(*stretch);
    const IndexRange units = coding.grid.UnitsOfField(field);
    estimator_->ResetDCQuantiser(context_.fieldParameters[field].dctPrecision);
    for (const uint32_t slice : slices) {
      const uint32_t first = units.first + slice * length;
      EstimateSlice(coding.macroblocks.subspan(first, std::min(length, units.limit - first)),
                    allMacroblocks, keeping);
    }
  }
  coding.barrier.Wait("DC lengths");
}

void CDCLengthEstimator::EstimateSlice(std::span<MacroblockData> slice, bool allMacroblocks,
                                       Keeping keeping) {
  estimator_->SelectResetDCPredictors();
  for (MacroblockData& unit : slice) {
    if (keeping == Keeping::kSave) estimator_->SaveDCCoefficients(unit);
    if (keeping == Keeping::kRestore) estimator_->RestoreDCCoefficients(unit);
    if (!allMacroblocks && !unit.dctCoded) continue;
    estimator_->EstimateDCBits(unit);
    estimator_->SelectRunningDCPredictors();
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
