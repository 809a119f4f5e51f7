#include "ratecontrol/RateControlTape.h"

#include "ratecontrol/allocation/LaneAllocate.h"
#include "ratecontrol/search/LaneSearch.h"
#include "support/platform/Processor.h"

namespace quarn_ostel_zi4dov_encoder {

CRateControlTARVEX::CRateControlTARVEX(const TapeRateControlContext& context)
    : CRateControl(context.common, TransformScope::kAllUnits),
      fieldState_(format_),
      rowPairs_(format_.unitRows),
      analysis_{coding_, *source_, context.analysisBuffers, fieldState_},
      allocation_{fields_, fieldState_, context.rowGroupTable, rowPairs_},
      activity_(analysis_),
      estimateQ_(std::make_unique<CEstimateQ>(analysis_, tables_)),
      bitAllocate_(std::make_unique<CBitAllocate>(allocation_)),
      binarySearch_(coding_.control.variant.seededSearch
                        ? std::make_unique<CBinarySearchFast>(fields_, rowPairs_)
                        : std::make_unique<CBinarySearch>(fields_)),
      backSearch_(HasSSE41() ? std::make_unique<CBackSearch_SSE41>(fields_)
                             : std::make_unique<CBackSearch>(fields_)) {}

void CRateControlTARVEX::SetSharedAllocationData(std::shared_ptr<TapeAllocationBuffers> buffers) {
  bitAllocate_->SetSharedAllocationData(std::move(buffers));
}

void CRateControlTARVEX::RunPicture() {
  TransformAndAnalyse();  // Its wait publishes samples and coefficients.
  MeasureActivity();      // Its wait publishes the classes.
  AllocateAndSearch();    // A slice is a unit, so a unit's first estimate measures its DCs.
  Wait("tape codes");     // The modes and codes.
}

// A worker that has the picture to itself searches each row as soon as it has allocated it, while
// the row's coefficients are still in its cache. Where there are others, each allocates all its
// rows first, so that anyone who is done can take a share of the searches.
void CRateControlTARVEX::AllocateAndSearch() {
  if (coding_.worker.count > 1 || IsQuantiserPatternMode(coding_.control)) {
    bitAllocate_->AllocatePicture();
    SearchQuantisers();  // Each worker begins with the rows that it has just allocated.
    return;
  }
  FollowSearch();
  binarySearch_->BeginPicture();
  bitAllocate_->AllocatePicture([this](uint32_t row) { binarySearch_->SearchWholeRow(row); });
}

void CRateControlTARVEX::TransformAndAnalyse() {
  CacheQuantiserMatrices();
  // The statistics are taken from the blocks that the transform gathers.
  IBlockObserver* statistics =
      UsesEstimateQ(format_) ? &estimateQ_->StartBlockStatistics() : nullptr;
  if (format_.isDpcmAllowed) {
    transform_->GatherAndTransformMacroblocks(*dpcmPreprocess_, statistics);
  } else {
    transform_->TransformMacroblocks(statistics);
  }
  AnalysePicture(*estimateQ_, fieldState_, true);
}

void CRateControlTARVEX::MeasureActivity() {
  if (!IsAdaptiveQuantisation(format_)) return;
  activity_.Measure();
  Wait("activity");
  activity_.UpdateGroupAverages();
}

bool CRateControlTARVEX::LimitEachUnitWith(CMacroBlockLimiter* limiter) {
  if (IsQuantiserPatternMode(coding_.control)) return false;
  limiter_ = limiter;
  return true;
}

void CRateControlTARVEX::SearchQuantisers() {
  if (IsQuantiserPatternMode(coding_.control)) {
    backSearch_->SearchRows();
    return;
  }
  FollowSearch();
  binarySearch_->SearchRows();
}

void CRateControlTARVEX::FollowSearch() {
  binarySearch_->FollowWith({format_.backSearch ? backSearch_.get() : nullptr, limiter_});
}

CRateControlExtendedTARVEX::CRateControlExtendedTARVEX(const TapeRateControlContext& context)
    : CRateControlTARVEX(context) {
  estimateQ_ = std::make_unique<CEstimateQExtendedTARVEX>(analysis_, tables_);
  bitAllocate_ = std::make_unique<CBitAllocateExtendedTARVEX>(allocation_);
}

CRateControlNonTapeTARVEX::CRateControlNonTapeTARVEX(const TapeRateControlContext& context)
    : CRateControlExtendedTARVEX(context), dcLengthEstimator_(fields_) {
  bitAllocate_ = IsRgbQualityMode1Format(format_, 12)
                     ? std::make_unique<CBitAllocate_444_12bit_Velm>(allocation_, tables_)
                     : std::make_unique<CBitAllocateEx>(allocation_);
  binarySearch_ = coding_.control.variant.seededSearch
                      ? std::make_unique<CBinarySearchFastEx>(fields_, rowPairs_)
                      : std::make_unique<CBinarySearchEx>(fields_);
  if (HasSSE41()) {
    backSearch_ = std::make_unique<CBackSearchEx_SSE41>(fields_);
  } else {
    backSearch_ = std::make_unique<CBackSearchEx>(fields_);
  }
}

void CRateControlNonTapeTARVEX::SetSharedBuffers(std::shared_ptr<LaneBuffers> buffers) {
  dynamic_cast<CBitAllocateEx&>(*bitAllocate_).SetSharedBuffers(std::move(buffers));
}

void CRateControlNonTapeTARVEX::SetBarrier() {
  dynamic_cast<IBinarySearchEx&>(*binarySearch_).SetBarrier(&coding_.barrier);
}

void CRateControlNonTapeTARVEX::RunPicture() {
  TransformAndAnalyse();                            // Its wait publishes samples and coefficients.
  dcLengthEstimator_.SaveAndEstimateDCLength();     // Its wait publishes the lengths, all as DCT.
  MeasureActivity();                                // Its wait publishes the classes.
  bitAllocate_->AllocatePicture();                  // Its last wait publishes the modes.
  dcLengthEstimator_.RestoreAndEstimateDCLength();  // Its wait publishes the true DC lengths.
  SearchQuantisers();
  Wait("lane codes");  // The codes.
}

}  // namespace quarn_ostel_zi4dov_encoder
