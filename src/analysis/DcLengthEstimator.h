#pragma once

#include <memory>

#include "bitstream/BlockLengthEstimatorDct.h"
#include "bitstream/FieldContext.h"

namespace quarn_ostel_zi4dov_encoder {

/// The DC pass: quantises the DCs of the picture's slices in place and measures their codes, which
/// are a fixed cost in every later estimate. Slices are independent, so the workers share them as a
/// walk. The tape rate control, whose slices are single units, has no such pass: the allocation's
/// first estimate of each unit measures its DCs as this pass would (`MeasureDcsFirst`).
class CDCLengthEstimator {
 public:
  explicit CDCLengthEstimator(const FieldContext& context)
      : CDCLengthEstimator(context, EstimatorForm::kTape) {}
  virtual ~CDCLengthEstimator() = default;

  /// Ends with a barrier wait. This form takes all units whatever it is told.
  virtual void EstimateDCLength(bool allMacroblocks);

  // For a rate control that makes the pass twice: the first keeps the transform's DCs of every unit
  // before it quantises them, the second puts them back first. The second leaves alone the slices
  // in which every unit is still DCT coded, which the first left as it would. Each ends with a
  // barrier wait.
  void SaveAndEstimateDCLength();
  void RestoreAndEstimateDCLength();

 protected:
  /// What a pass does to a unit's DCs before it quantises them.
  enum class Keeping { kNone, kSave, kRestore };

  CDCLengthEstimator(const FieldContext& context, EstimatorForm form)
      : context_(context), estimator_(CreateDctEstimator(context.coding, form)) {}

  void EstimateSlices(bool allMacroblocks, Keeping keeping);

 private:
  /// Consecutive slices of one field.
  void EstimateUnits(std::span<MacroblockData> units, uint32_t sliceLength, bool allMacroblocks,
                     Keeping keeping);

  FieldContext context_;
  std::unique_ptr<CStudioBlockLengthEstimatorDCT> estimator_;
};

/// The non-tape form: it predicts as the writer does, and can pass over the DPCM units as it will.
class CDCLengthEstimatorEx : public CDCLengthEstimator {
 public:
  explicit CDCLengthEstimatorEx(const FieldContext& context)
      : CDCLengthEstimator(context, EstimatorForm::kEx) {}

  void EstimateDCLength(bool allMacroblocks) override {
    EstimateSlices(allMacroblocks, Keeping::kNone);
  }
};

}  // namespace quarn_ostel_zi4dov_encoder
