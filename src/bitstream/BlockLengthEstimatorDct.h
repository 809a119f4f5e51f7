#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "bitstream/DcCoding.h"
#include "bitstream/FieldQuantiser.h"
#include "bitstream/kernels/DctCodingKernels.h"
#include "records/CodingContext.h"
#include "support/Arithmetic.h"

namespace quarn_ostel_zi4dov_encoder {

/// How closely an estimator follows the writer.
enum class EstimatorForm {
  /// Predicts a slice's first DCs from 0, takes the colour blocks of RGB in reading order, and
  /// leaves out the DC marker bits and the end of a block that has a level at position 63. The
  /// bytes of the tape classes depend on all of this.
  kTape,
  /// As the writer; but it counts that end of block only if the format says so.
  kEx,
};

/// Tells how many bits the blocks of a DCT macroblock take, macroblock header left out.
class CStudioBlockLengthEstimatorDCT {
 public:
  explicit CStudioBlockLengthEstimatorDCT(const CodingContext& context)
      : CStudioBlockLengthEstimatorDCT(context, EstimatorForm::kTape, kDctCodingSse2) {}
  virtual ~CStudioBlockLengthEstimatorDCT() = default;

  void SetFieldParameters(const FieldCoding& field);
  /// The part of SetFieldParameters that EstimateDCBits needs.
  void ResetDCQuantiser(uint32_t dctPrecision);

  void SelectResetDCPredictors() { predictors_.SelectReset(true); }
  void SelectRunningDCPredictors() { predictors_.SelectReset(false); }

  /// Quantises the unit's DCs in place and stores their lengths, which every estimate includes.
  void EstimateDCBits(MacroblockData& unit);
  void SaveDCCoefficients(MacroblockData& unit) const;
  void RestoreDCCoefficients(MacroblockData& unit) const;

  /// Where a slice is a single unit, as in the tape classes, the first estimate of a unit whose DCs
  /// are not yet measured measures them, while its coefficients are being read anyway: no pass of
  /// its own over the picture need read them.
  void MeasureDcsFirst() { measuresDcsFirst_ = true; }

  /// The unit's length at a code, from its length cache if it is there, else into it.
  uint32_t EstimateLengthFromCoefficients(MacroblockData& unit, uint32_t code);

  /// The same, and a little quicker, for the unit last given to LoadMagnitudes.
  uint32_t EstimateLength(MacroblockData& unit, uint32_t code);
  void LoadMagnitudes(const MacroblockData& unit);

  static void ClearCachedLength(MacroblockData& unit, uint32_t code) {
    unit.cachedLength[code] = 0;
  }

  /// Lowers the unit's scan ends if, at its quantiser code, it would reach its bit limit.
  void FindCoefficientCutoffs(MacroblockData& unit);

 protected:
  CStudioBlockLengthEstimatorDCT(const CodingContext& context, EstimatorForm form,
                                 const DctCodingKernels& kernels)
      : context_(context), form_(form), kernels_(kernels), quantiser_(context) {}

 private:
  using QuantisedMacroblock = std::array<QuantisedBlock, kMaxBlocks>;

  MacroblockQuantiser PrepareQuantiser(uint32_t code) { return quantiser_.Prepare(code); }
  void QuantiseMacroBlock(const MacroblockData& unit, uint32_t code, QuantisedMacroblock& out);
  bool IsEndOfBlockCounted(uint32_t pendingZeros) const;
  int32_t& DcOfBlock(MacroblockData& unit, uint32_t block) const;
  uint32_t CachedLength(MacroblockData& unit, uint32_t code, const uint16_t* magnitudes);
  void BuildLengthTable();
  void BuildPairTable();

  const CodingContext& context_;
  const EstimatorForm form_;
  const DctCodingKernels& kernels_;
  FieldQuantiser quantiser_;
  const VlcCodeSet* codes_ = nullptr;
  AcLengthTable lengths_{};
  /// The lengths that the pair table was last built from; none at first.
  std::array<uint32_t, 256> pairsBuiltFrom_{};
  DcPredictors predictors_;
  /// Takes a DC from the sum of its samples to the field's precision.
  PowerOfTwoDivision dcDivision_{0, 0};
  bool measuresDcsFirst_ = false;
  alignas(64) std::array<uint16_t, kMaxBlocks * kBlockSize> magnitudes_;
};

class CStudioBlockLengthEstimatorDCT_SSE3 : public CStudioBlockLengthEstimatorDCT {
 public:
  explicit CStudioBlockLengthEstimatorDCT_SSE3(const CodingContext& context)
      : CStudioBlockLengthEstimatorDCT(context, EstimatorForm::kTape, kDctCodingSsse3) {}
};

class CStudioBlockLengthEstimatorDCTEx : public CStudioBlockLengthEstimatorDCT {
 public:
  explicit CStudioBlockLengthEstimatorDCTEx(const CodingContext& context)
      : CStudioBlockLengthEstimatorDCT(context, EstimatorForm::kEx, kDctCodingSse2) {}
};

class CStudioBlockLengthEstimatorDCT_SSE3Ex : public CStudioBlockLengthEstimatorDCT {
 public:
  explicit CStudioBlockLengthEstimatorDCT_SSE3Ex(const CodingContext& context)
      : CStudioBlockLengthEstimatorDCT(context, EstimatorForm::kEx, kDctCodingSsse3) {}
};

/// The quickest estimator of a form that the processor can run.
std::unique_ptr<CStudioBlockLengthEstimatorDCT> CreateDctEstimator(const CodingContext& context,
                                                                   EstimatorForm form);

}  // namespace quarn_ostel_zi4dov_encoder
