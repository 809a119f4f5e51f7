/*
 * Takes each unit's mode, quantiser code and DPCM direction from a parameter record instead of
 * searching for them, and estimates the bit budget that follows. RunPicture sets the modes,
 * transforms, then applies codes and budgets, with a wait closing each stage before the next one
 * reads its results. AreImportable is the range check that the record must pass beforehand.
 */
#include "ratecontrol/RateControlImport.h"

#include <algorithm>

#include "records/QuantiserScale.h"

namespace quarn_ostel_zi4dov_encoder {

bool AreImportable(const PictureCodingParameters& parameters, const MacroblockGrid& grid) {
  const auto isPrecision = [](uint8_t precision) { return precision <= 3; };
  const auto isEntry = [](const MacroblockCodingParameters& entry) {
    // A direction of 2 would leave both direction flags false in Apply. A DPCM unit's
    // quantiserScaleCode goes unchecked, because Apply never reads it.
    if (entry.compressionMode == 0) return entry.dpcmDirection <= 1;
    return entry.quantiserScaleCode >= kMinQuantiserCode &&
           entry.quantiserScaleCode <= kMaxQuantiserCode;
  };
  return std::all_of(parameters.dctPrecision, parameters.dctPrecision + grid.fieldCount,
                     isPrecision) &&
         std::all_of(parameters.entries, parameters.entries + grid.macroblockCount, isEntry);
}

void CRateControlParameterImport::RunPicture() {
  const MacroblockGrid& grid = coding_.grid;
  const IndexRange units = coding_.worker.Contiguous(grid.macroblockCount);
  CacheQuantiserMatrices();
  for (const uint32_t index : units) {
    // Must precede the transform, which this class limits to the DCT units.
    coding_.macroblocks[index].dctCoded = parameters_.entries[index].compressionMode != 0;
  }
  Wait("imported modes");  // The modes.
  transform_->GatherAndTransformMacroblocks(*dpcmPreprocess_);
  Wait("import transform");  // The samples and coefficients.

  for (uint32_t field = 0; field < grid.fieldCount; ++field) {
    fieldParameters_[field] = {parameters_.dctPrecision[field], parameters_.qScaleType[field] != 0};
    // Fields form the outer loop so that the estimator is set up once for each, before Apply
    // measures that field's units.
    dctEstimator_.SetFieldParameters(fields_.Field(field));
    for (const uint32_t index : units) {
      if (grid.FieldOfPosition(index) == field) {
        Apply(parameters_.entries[index], coding_.macroblocks[index]);
      }
    }
  }
  Wait("imported codes");  // The codes.
}

void CRateControlParameterImport::Apply(const MacroblockCodingParameters& entry,
                                        MacroblockData& unit) {
  if (unit.dctCoded) {
    unit.quantiserCode = entry.quantiserScaleCode;
    dctEstimator_.EstimateDCBits(unit);
    unit.budgetBits = dctEstimator_.EstimateLengthFromCoefficients(unit, unit.quantiserCode);
  } else {
    unit.quantiserCode = kMinQuantiserCode;
    unit.budgetBits =
        dpcmEstimator_.EstimateLength(unit, entry.dpcmDirection == 0, entry.dpcmDirection == 1);
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
