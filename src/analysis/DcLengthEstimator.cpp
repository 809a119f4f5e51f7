#include "analysis/DcLengthEstimator.h"

#include <algorithm>

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// How many units ahead the DC pass fetches what it needs.
constexpr size_t kUnitsAhead = 4;

/// What the DC pass reads and writes of a unit: a line of each block, and some of its record.
void PrefetchDcState(const MacroblockData& unit, uint32_t blocks) {
  for (uint32_t b = 0; b < blocks; ++b) __builtin_prefetch(unit.coefficients[b].data());
  __builtin_prefetch(&unit.dcLength);
  // The blocks' DC lengths lie across two lines.
  __builtin_prefetch(&unit.blockDcLength.front());
  __builtin_prefetch(&unit.blockDcLength.back());
  __builtin_prefetch(&unit.savedDc.back());
}

/// The slices of each field, handed out in stretches of about CodingContext::kStretchWidth units.
RangeRows SliceRows(const MacroblockGrid& grid, uint32_t length) {
  const auto slices = [&](uint32_t field) {
    return (grid.UnitsOfField(field).size() + length - 1) / length;
  };
  const uint32_t counts[] = {slices(0), slices(1)};
  return RangeRows(std::span(counts, grid.fieldCount),
                   std::max(CodingContext::kStretchWidth / length, 1u));
}

bool AllDctCoded(std::span<const MacroblockData> units) {
  return std::all_of(units.begin(), units.end(),
                     [](const MacroblockData& unit) { return unit.dctCoded; });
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
    const uint32_t first = units.first + slices.first * length;
    const uint32_t limit = std::min(units.first + slices.limit * length, units.limit);
    EstimateUnits(coding.macroblocks.subspan(first, limit - first), length, allMacroblocks,
                  keeping);
  }
  coding.barrier.Wait("DC lengths");
}

void CDCLengthEstimator::EstimateUnits(std::span<MacroblockData> units, uint32_t sliceLength,
                                       bool allMacroblocks, Keeping keeping) {
  const uint32_t blocks = context_.coding.layout.blockCount;
  for (size_t u = 0; u < units.size(); ++u) {
    if (u % sliceLength == 0 && keeping == Keeping::kRestore &&
        AllDctCoded(units.subspan(u, std::min<size_t>(sliceLength, units.size() - u)))) {
      // The first pass left such a slice as this one would: it quantised the same DCs with the same
      // predictors.
      u += sliceLength - 1;
      continue;
    }
    // Fetched ahead across the slices, since a tape slice is a single unit.
    if (u + kUnitsAhead < units.size()) PrefetchDcState(units[u + kUnitsAhead], blocks);
    if (u % sliceLength == 0) estimator_->SelectResetDCPredictors();
    MacroblockData& unit = units[u];
    if (keeping == Keeping::kSave) estimator_->SaveDCCoefficients(unit);
    if (keeping == Keeping::kRestore) estimator_->RestoreDCCoefficients(unit);
    if (!allMacroblocks && !unit.dctCoded) continue;
    estimator_->EstimateDCBits(unit);
    estimator_->SelectRunningDCPredictors();
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
