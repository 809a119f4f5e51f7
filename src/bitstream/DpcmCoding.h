// The lossless coding of a macroblock: for each component its mean, a Rice parameter, and the Rice
// codes of the residuals of a median prediction.
#pragma once

#include <cstdint>

#include "bitstream/BitWriter.h"
#include "bitstream/kernels/DpcmKernels.h"
#include "records/CodingContext.h"

namespace quarn_ostel_zi4dov_encoder {

class CStudioBlockLengthEstimatorDPCM {
 public:
  explicit CStudioBlockLengthEstimatorDPCM(const CodingContext& context)
      : CStudioBlockLengthEstimatorDPCM(context, kDpcmSse2) {}
  virtual ~CStudioBlockLengthEstimatorDPCM() = default;

  /// Finds the shortest coding in the directions allowed, at least one, and stores its direction
  /// and Rice parameters in the unit. Ties go to the forward scan and to the smaller parameter.
  /// Returns exactly the bits that the writer will append.
  ///
  /// A caller that will read the unit's samples no more may let an estimate of the forward scan
  /// alone leave the residuals in their place, where the writer and any later forward estimate take
  /// them as they are; the reverse scan can then no longer be tried.
  uint32_t EstimateLength(MacroblockData& unit, bool tryForward, bool tryReverse,
                          bool mayReplaceSamples = false) const;

 protected:
  CStudioBlockLengthEstimatorDPCM(const CodingContext& context, const DpcmKernels& kernels)
      : context_(context), kernels_(kernels) {}

 private:
  using Parameters = std::array<uint8_t, kComponentCount>;

  uint32_t EstimateDirection(MacroblockData& unit, bool reverse, bool inPlace,
                             Parameters& parameters) const;

  const CodingContext& context_;
  const DpcmKernels& kernels_;
};

class CStudioBlockLengthEstimatorDPCM_SSE3 : public CStudioBlockLengthEstimatorDPCM {
 public:
  explicit CStudioBlockLengthEstimatorDPCM_SSE3(const CodingContext& context)
      : CStudioBlockLengthEstimatorDPCM(context, kDpcmSsse3) {}
};

class CStudioBlockOutputEncoderDPCM {
 public:
  explicit CStudioBlockOutputEncoderDPCM(const CodingContext& context)
      : CStudioBlockOutputEncoderDPCM(context, kDpcmSse2) {}
  virtual ~CStudioBlockOutputEncoderDPCM() = default;

  /// Writes the three components with the unit's direction and parameters.
  void EncodeMacroBlock(const MacroblockData& unit, BitWriter& output) const;

 protected:
  CStudioBlockOutputEncoderDPCM(const CodingContext& context, const DpcmKernels& kernels)
      : context_(context), kernels_(kernels) {}

 private:
  const CodingContext& context_;
  const DpcmKernels& kernels_;
};

class CStudioBlockOutputEncoderDPCM_SSE3 : public CStudioBlockOutputEncoderDPCM {
 public:
  explicit CStudioBlockOutputEncoderDPCM_SSE3(const CodingContext& context)
      : CStudioBlockOutputEncoderDPCM(context, kDpcmSsse3) {}
};

}  // namespace quarn_ostel_zi4dov_encoder
