#include "analysis/DcLengthEstimator.h"

#include <algorithm>

namespace quarn_ostel_zi4dov_encoder {

template <class Visit>
void CDCLengthEstimator::ForEachSlice(uint32_t field, Visit visit) const {
  const CodingContext& coding = context_.coding;
  const IndexRange units = coding.grid.UnitsOfField(field);
  const uint32_t length = coding.format.macroblocksPerSlice;
  for (const uint32_t slice : coding.worker.Contiguous((units.size() + length - 1) / length)) {
    const uint32_t first = units.first + slice * length;
    visit(coding.macroblocks.subspan(first, std::min(length, units.limit - first)));
  }
}

template <class Visit>
void CDCLengthEstimator::ForEachUnit(Visit visit) const {
  for (uint32_t field = 0; field < context_.coding.grid.fieldCount; ++field) {
    ForEachSlice(field,
                 [&](std::span<MacroblockData> slice) { std::ranges::for_each(slice, visit); });
  }
}

void CDCLengthEstimator::EstimateDCLength(bool /*allMacroblocks*/) { EstimateSlices(true); }

void CDCLengthEstimator::EstimateSlices(bool allMacroblocks) {
  for (uint32_t field = 0; field < context_.coding.grid.fieldCount; ++field) {
    estimator_->ResetDCQuantiser(context_.fieldParameters[field].dctPrecision);
    ForEachSlice(field, [&](std::span<MacroblockData> slice) {
      estimator_->SelectResetDCPredictors();
      for (MacroblockData& unit : slice) {
        if (!allMacroblocks && !unit.dctCoded) continue;
        estimator_->EstimateDCBits(unit);
        estimator_->SelectRunningDCPredictors();
      }
    });
  }
  context_.coding.barrier.Wait("DC lengths");
}

void CDCLengthEstimator::SaveDCCoefficients() {
  ForEachUnit([this](MacroblockData& unit) { estimator_->SaveDCCoefficients(unit); });
}

void CDCLengthEstimator::RestoreDCCoefficients() {
  ForEachUnit([this](MacroblockData& unit) { estimator_->RestoreDCCoefficients(unit); });
}

}  // namespace quarn_ostel_zi4dov_encoder
