// The rate controls that the format codes select.
#pragma once

#include <memory>
#include <span>

#include "analysis/Activity.h"
#include "analysis/DcLengthEstimator.h"
#include "ratecontrol/RateControl.h"
#include "ratecontrol/allocation/BitAllocate.h"
#include "ratecontrol/search/BackSearch.h"
#include "ratecontrol/search/BinarySearch.h"

namespace quarn_ostel_zi4dov_encoder {

class IRateControlTARVEX {
 public:
  /// Must be called before the first picture.
  virtual void SetSharedAllocationData(std::shared_ptr<TapeAllocationBuffers> buffers) = 0;

 protected:
  ~IRateControlTARVEX() = default;
};

class IRateControlNonTapeTARVEX {
 public:
  // Both must be called before the first picture.
  virtual void SetSharedBuffers(std::shared_ptr<LaneBuffers> buffers) = 0;
  virtual void SetBarrier() = 0;

 protected:
  ~IRateControlNonTapeTARVEX() = default;
};

struct TapeRateControlContext {
  RateControlContext common;
  AnalysisBuffers& analysisBuffers;
  std::span<const uint32_t> rowGroupTable;
};

/// The tape class: every unit row is held to its own target, by the worker that owns it.
class CRateControlTARVEX : public CRateControl, public IRateControlTARVEX {
 public:
  explicit CRateControlTARVEX(const TapeRateControlContext& context);

  void RunPicture() override;
  void SetSharedAllocationData(std::shared_ptr<TapeAllocationBuffers> buffers) override;

  /// Has the limiter take each unit as soon as the search has found its code, and returns true; or
  /// returns false where no search finds the codes, and the limiter must walk the units itself.
  bool LimitEachUnitWith(CMacroBlockLimiter* limiter);

 protected:
  void TransformAndAnalyse();
  void MeasureActivity();
  void SearchQuantisers();
  void AllocateAndSearch();
  /// Hands each unit that the search settles on to the back search and the limiter.
  void FollowSearch();

  FieldQuantiserState fieldState_;
  RowQuantiserPairs rowPairs_;
  const AnalysisContext analysis_;
  const AllocationContext allocation_;

  CActivity activity_;
  // A subclass replaces those of these stages that it has forms of its own for.
  std::unique_ptr<CEstimateQ> estimateQ_;
  std::unique_ptr<CBitAllocate> bitAllocate_;
  std::unique_ptr<CBinarySearch> binarySearch_;
  std::unique_ptr<CBackSearch> backSearch_;
  CMacroBlockLimiter* limiter_ = nullptr;
};

/// The extended tape class: the same pass, with a stricter vote and no bits left unspent.
class CRateControlExtendedTARVEX : public CRateControlTARVEX {
 public:
  explicit CRateControlExtendedTARVEX(const TapeRateControlContext& context);
};

/// The non-tape class: one target for the whole picture, all workers sharing its one row. Its
/// slices are long, so the DC lengths depend on which of their units turn out to be DPCM.
class CRateControlNonTapeTARVEX : public CRateControlExtendedTARVEX,
                                  public IRateControlNonTapeTARVEX {
 public:
  explicit CRateControlNonTapeTARVEX(const TapeRateControlContext& context);

  void RunPicture() override;
  void SetSharedBuffers(std::shared_ptr<LaneBuffers> buffers) override;
  void SetBarrier() override;

 private:
  CDCLengthEstimatorEx dcLengthEstimator_;
};

}  // namespace quarn_ostel_zi4dov_encoder
