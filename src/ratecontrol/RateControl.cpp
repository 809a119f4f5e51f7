/*
 * Sets up the stages that the rate controls share and runs the picture analysis in step with the
 * other workers.
 */
#include "ratecontrol/RateControl.h"

namespace quarn_ostel_zi4dov_encoder {

// `source_` must be declared before the two stages below it, which are built from `*source_`.
CRateControl::CRateControl(const RateControlContext& context, TransformScope scope)
    : coding_(context.coding),
      format_(coding_.format),
      tables_(context.tables),
      fieldParameters_(context.fieldParameters),
      fields_{coding_, tables_, fieldParameters_},
      source_(CreateSampleSource(coding_)),
      dpcmPreprocess_(std::make_unique<CPreprocessDpcmShiftStrideVideo>(coding_, *source_)),
      transform_(CreateTransform(coding_, *source_, scope)) {}

void CRateControl::AnalysePicture(CEstimateQ& estimateQ, const FieldQuantiserState& state,
                                  bool observedInTransform) {
  if (UsesEstimateQ(format_) && !observedInTransform) estimateQ.CollectBlockStatistics();
  // Stands outside both tests because every worker has to arrive at the barrier, even one with no
  // statistics to collect.
  Wait("statistics");  // The statistics, and all that the workers have gathered and transformed.
  if (UsesEstimateQ(format_)) estimateQ.EstimatePicture();
  PublishFieldParameters(state);
}

void CRateControl::PublishFieldParameters(const FieldQuantiserState& state) {
  // Fills both entries, even for a picture with a single field.
  fieldParameters_ = {state.Parameters(0), state.Parameters(1)};
}

}  // namespace quarn_ostel_zi4dov_encoder
