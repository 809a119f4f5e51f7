#pragma once

#include <memory>

#include "analysis/AnalysisContext.h"
#include "analysis/EstimateQ.h"
#include "bitstream/FieldContext.h"
#include "bitstream/TablesInForce.h"
#include "records/CodingContext.h"
#include "transform/PreprocessDpcm.h"
#include "transform/SampleSource.h"
#include "transform/TransformDct.h"

namespace quarn_ostel_zi4dov_encoder {

class IRateControl {
 public:
  virtual ~IRateControl() = default;

  /// One worker's share of the road from the host's samples to units that are ready to be written.
  /// All workers call it together. When it returns, the worker's field parameters are settled, and
  /// so are the units of all workers.
  virtual void RunPicture() = 0;
};

/// A worker's view of the picture, and where its rate control leaves what it settles.
struct RateControlContext {
  const CodingContext& coding;
  TablesInForce& tables;
  PictureFieldParameters& fieldParameters;
};

/// Whether the picture analysis runs; a format can fix everything that it would decide.
constexpr bool UsesEstimateQ(const FormatRecord& format) {
  return !(format.forcePrecisionClass && format.useFixedQuantiserCode && format.skipAnalysisFlag);
}

/// The stages that all rate controls start from.
class CRateControl : public IRateControl {
 protected:
  CRateControl(const RateControlContext& context, TransformScope scope);

  /// Starts a picture from the host's matrices, which undoes a switch made for the one before.
  void CacheQuantiserMatrices() { tables_.TakeHostMatrices(); }

  /// Both phases of the analysis, if the format uses it, and the barrier wait between them in any
  /// case. Then publishes the field parameters. The first phase is left out if the worker's walk
  /// of the transform has observed its blocks for `estimateQ` already.
  void AnalysePicture(CEstimateQ& estimateQ, const FieldQuantiserState& state,
                      bool observedInTransform = false);
  void PublishFieldParameters(const FieldQuantiserState& state);

  void Wait(WaitName name) { coding_.barrier.Wait(name); }

  const CodingContext& coding_;
  const FormatRecord& format_;
  TablesInForce& tables_;
  PictureFieldParameters& fieldParameters_;
  const FieldContext fields_;
  std::unique_ptr<ISampleSource> source_;
  std::unique_ptr<CPreprocessDPCM> dpcmPreprocess_;
  std::unique_ptr<ITransformDCT> transform_;
};

}  // namespace quarn_ostel_zi4dov_encoder
