// The speed tiers: rate controls that trade picture quality and a strict budget for time. No format
// code selects them. Their units are not shuffled.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/EstimateQ.h"
#include "bitstream/BlockLengthEstimatorDct.h"
#include "bitstream/DpcmCoding.h"
#include "ratecontrol/RateControl.h"

namespace quarn_ostel_zi4dov_encoder {

/// Chooses the modes by one threshold, and one quantiser code for each worker and field.
class CRateControlFast : public CRateControl {
 public:
  CRateControlFast(const RateControlContext& context, AnalysisBuffers& analysisBuffers);

  void RunPicture() override;

 protected:
  /// Sets the modes of the worker's units, and with `measure` leaves each one's DPCM length as its
  /// budget. Makes two barrier waits, of which the second publishes the modes.
  void DecideModes(bool measure, bool allowDpcm);
  void TransformAndAnalyse();

 private:
  IndexRange OwnUnits() const { return coding_.worker.RoundRobin(coding_.grid.macroblockCount); }
  IndexRange OwnUnits(uint32_t field) const;

  void FillWater();
  uint32_t SearchFieldCode(uint32_t field);
  void QuantiseField(uint32_t field);

  FieldQuantiserState fieldState_;
  CEstimateQ estimateQ_;
  CStudioBlockLengthEstimatorDCT dctEstimator_;
  CStudioBlockLengthEstimatorDPCM dpcmEstimator_;
  std::vector<bool> countSeen_;
};

/// One worker's sums over its share of a field.
struct FasterFieldStatistics {
  uint32_t dctCount;
  uint32_t dctSum;
  uint32_t dctSquareSum;  ///< In units of 128.
  uint32_t remappedDctSum;
  uint32_t dpcmSum;
};

/// By worker.
using FasterThreadStatistics = std::vector<PerField<FasterFieldStatistics>>;

/// Chooses the modes as the Fast tier does, but no codes. It takes a DCT unit's DPCM length as the
/// measure of its difficulty and turns that into a budget for the macroblock encoder to aim at.
class CRateControlFaster : public CRateControlFast {
 public:
  CRateControlFaster(const RateControlContext& context, AnalysisBuffers& analysisBuffers,
                     FasterThreadStatistics& statistics)
      : CRateControlFast(context, analysisBuffers), threadStatistics_(statistics) {}

  void RunPicture() override;

 private:
  void CollectSizes(uint32_t field);
  void RemapSizes(uint32_t field);
  void ScaleToBudget(uint32_t field);

  std::span<MacroblockData> OwnRange(uint32_t field) const;
  uint32_t Merged(uint32_t field, uint32_t FasterFieldStatistics::*sum) const;

  FasterThreadStatistics& threadStatistics_;
};

/// Only transforms; the macroblock encoder decides everything as it writes.
class CRateControlFastest : public CRateControl {
 public:
  explicit CRateControlFastest(const RateControlContext& context)
      : CRateControl(context, TransformScope::kAllUnits) {}

  void RunPicture() override;
};

}  // namespace quarn_ostel_zi4dov_encoder
