#pragma once

#include <memory>

#include "bitstream/BlockLengthEstimatorDct.h"
#include "bitstream/FieldContext.h"

namespace quarn_ostel_zi4dov_encoder {

/// The DC pass: quantises the DCs of the worker's slices in place and measures their codes, which
/// are a fixed cost in every later estimate.
class CDCLengthEstimator {
 public:
  explicit CDCLengthEstimator(const FieldContext& context)
      : CDCLengthEstimator(context, EstimatorForm::kTape) {}
  virtual ~CDCLengthEstimator() = default;

  /// Ends with a barrier wait. This form takes all units whatever it is told.
  virtual void EstimateDCLength(bool allMacroblocks);

  // For a rate control that makes the pass twice. They touch the units of the worker's own pass.
  void SaveDCCoefficients();
  void RestoreDCCoefficients();

 protected:
  CDCLengthEstimator(const FieldContext& context, EstimatorForm form)
      : context_(context), estimator_(CreateDctEstimator(context.coding, form)) {}

  void EstimateSlices(bool allMacroblocks);

 private:
  /// Calls `visit` with the units of each of the worker's slices of a field.
  template <class Visit>
  void ForEachSlice(uint32_t field, Visit visit) const;
  template <class Visit>
  void ForEachUnit(Visit visit) const;

  FieldContext context_;
  std::unique_ptr<CStudioBlockLengthEstimatorDCT> estimator_;
};

/// The non-tape form: it predicts as the writer does, and can pass over the DPCM units as it will.
class CDCLengthEstimatorEx : public CDCLengthEstimator {
 public:
  explicit CDCLengthEstimatorEx(const FieldContext& context)
      : CDCLengthEstimator(context, EstimatorForm::kEx) {}

  void EstimateDCLength(bool allMacroblocks) override { EstimateSlices(allMacroblocks); }
};

}  // namespace quarn_ostel_zi4dov_encoder
