#include "ratecontrol/RateControlFast.h"

#include <algorithm>

#include "records/QuantiserScale.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

uint32_t RoundedBits(double bits) {
  return static_cast<uint32_t>(static_cast<int64_t>(bits + 0.5));
}

}  // namespace

CRateControlFast::CRateControlFast(const RateControlContext& context,
                                   AnalysisBuffers& analysisBuffers)
    : CRateControl(context, TransformScope::kDctUnits),
      fieldState_(format_),
      estimateQ_({coding_, *source_, analysisBuffers, fieldState_}, tables_),
      dctEstimator_(coding_),
      dpcmEstimator_(coding_),
      countSeen_(OwnUnits().size() + 1) {}

void CRateControlFast::RunPicture() {
  const bool decisionOnly = coding_.control.variant.decisionOnly;
  const bool allowDpcm = format_.isDpcmAllowed || decisionOnly;
  DecideModes(allowDpcm, allowDpcm);
  if (decisionOnly) {
    // Nothing more is decided, but the units must still be fit to write.
    transform_->TransformMacroblocks();
    Wait("decision transform");  // The coefficients.
    PublishFieldParameters(fieldState_);
  } else {
    TransformAndAnalyse();  // Its wait publishes the coefficients.
  }
  for (uint32_t field = 0; field < coding_.grid.fieldCount; ++field) QuantiseField(field);
  Wait("fast codes");  // The codes.
}

void CRateControlFast::DecideModes(bool measure, bool allowDpcm) {
  CacheQuantiserMatrices();
  if (measure) dpcmPreprocess_->PreprocessMacroblocks();
  Wait("fast samples");  // The samples.
  for (const uint32_t index : OwnUnits()) {
    MacroblockData& unit = coding_.macroblocks[index];
    unit.dctCoded = true;
    if (measure) unit.budgetBits = dpcmEstimator_.EstimateLength(unit, true, true);
  }
  if (allowDpcm) FillWater();
  Wait("fast modes");  // The modes.
}

void CRateControlFast::TransformAndAnalyse() {
  transform_->TransformMacroblocks();
  AnalysePicture(estimateQ_, fieldState_);
  if (coding_.worker.IsFirst()) tables_.KeepSwitch();
}

// A unit is DPCM if that takes no more than the threshold, which is what remains for each DCT unit.
// The count of DPCM units determines the next threshold, so once a count recurs nothing new can
// follow: the filling has either settled or, by rounding, begun to alternate.
void CRateControlFast::FillWater() {
  const uint32_t units = OwnUnits().size();
  const double average = PictureBitBudget(format_) / coding_.grid.macroblockCount;
  uint32_t threshold = RoundedBits(average);
  std::fill(countSeen_.begin(), countSeen_.end(), false);
  for (;;) {
    uint32_t dpcmUnits = 0;
    uint32_t dpcmBits = 0;
    for (const uint32_t index : OwnUnits()) {
      MacroblockData& unit = coding_.macroblocks[index];
      unit.dctCoded = unit.budgetBits > threshold;
      dpcmUnits += !unit.dctCoded;
      dpcmBits += unit.dctCoded ? 0 : unit.budgetBits;
    }
    if (dpcmUnits == units || countSeen_[dpcmUnits]) return;
    countSeen_[dpcmUnits] = true;
    threshold = RoundedBits((units * average - dpcmBits) / (units - dpcmUnits));
  }
}

IndexRange CRateControlFast::OwnUnits(uint32_t field) const {
  const uint32_t perField = coding_.grid.macroblocksPerField;
  return coding_.worker.RoundRobin(field * perField, (field + 1) * perField);
}

void CRateControlFast::QuantiseField(uint32_t field) {
  constexpr uint32_t kDecisionOnlyCode = 16;
  dctEstimator_.SetFieldParameters(fields_.Field(field));
  dctEstimator_.SelectResetDCPredictors();
  for (const uint32_t index : OwnUnits(field)) {
    if (coding_.macroblocks[index].dctCoded) {
      dctEstimator_.EstimateDCBits(coding_.macroblocks[index]);
    }
  }
  const uint32_t code =
      coding_.control.variant.decisionOnly ? kDecisionOnlyCode : SearchFieldCode(field);
  for (const uint32_t index : OwnUnits(field)) {
    MacroblockData& unit = coding_.macroblocks[index];
    unit.quantiserCode = static_cast<uint8_t>(unit.dctCoded ? code : kMinQuantiserCode);
  }
}

// The first code from 2 up at which the worker's units take less than their share of the field.
uint32_t CRateControlFast::SearchFieldCode(uint32_t field) {
  const MacroblockGrid& grid = coding_.grid;
  const uint32_t budget = RoundedBits(PictureBitBudget(format_) / grid.fieldCount /
                                      grid.macroblockCount * OwnUnits().size());
  for (uint32_t code = 2;; ++code) {
    uint32_t sum = 0;
    for (const uint32_t index : OwnUnits(field)) {
      MacroblockData& unit = coding_.macroblocks[index];
      if (unit.dctCoded) unit.budgetBits = dctEstimator_.EstimateLengthFromCoefficients(unit, code);
      sum += unit.budgetBits;
      if (sum >= budget && code < kMaxQuantiserCode) break;
    }
    if (sum < budget || code == kMaxQuantiserCode) return code;
  }
}

void CRateControlFastest::RunPicture() {
  CacheQuantiserMatrices();
  transform_->TransformMacroblocks();
  fieldParameters_.fill({.dctPrecision = 0, .qScaleType = true});
  Wait("fastest transform");  // The coefficients.
}

}  // namespace quarn_ostel_zi4dov_encoder
