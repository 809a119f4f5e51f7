#pragma once

#include "bitstream/BlockLengthEstimatorDct.h"
#include "bitstream/DpcmCoding.h"
#include "mp4enc/Records.h"
#include "ratecontrol/RateControl.h"

namespace quarn_ostel_zi4dov_encoder {

/// Whether every value that the import reads from the record is in range.
bool AreImportable(const PictureCodingParameters& parameters, const MacroblockGrid& grid);

/// Applies the host's decisions; it searches nothing and keeps no budget. Its units are not
/// shuffled.
class CRateControlParameterImport : public CRateControl {
 public:
  /// Whenever a picture is in flight, `parameters` must hold its decisions and be importable.
  CRateControlParameterImport(const RateControlContext& context,
                              const PictureCodingParameters& parameters)
      : CRateControl(context, TransformScope::kDctUnits),
        parameters_(parameters),
        dctEstimator_(coding_),
        dpcmEstimator_(coding_) {}

  void RunPicture() override;

 private:
  void Apply(const MacroblockCodingParameters& entry, MacroblockData& unit);

  const PictureCodingParameters& parameters_;
  CStudioBlockLengthEstimatorDCT dctEstimator_;
  CStudioBlockLengthEstimatorDPCM dpcmEstimator_;
};

}  // namespace quarn_ostel_zi4dov_encoder
