#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "bitstream/BitWriter.h"
#include "bitstream/DcCoding.h"
#include "bitstream/FieldQuantiser.h"
#include "bitstream/kernels/DctCodingKernels.h"
#include "records/CodingContext.h"

namespace quarn_ostel_zi4dov_encoder {

/// Quantises and writes the blocks of DCT macroblocks, whose DCs the DC pass has quantised already.
class CStudioBlockOutputEncoderDCT {
 public:
  /// Whatever the picture and the tables: a DC and an end of block, and at each AC position the
  /// longest escape. A run costs less than the levels that could stand in its place.
  static constexpr uint32_t kMaxBlockBits = 32 + 16 + 63 * (16 + 19);

  explicit CStudioBlockOutputEncoderDCT(const CodingContext& context)
      : CStudioBlockOutputEncoderDCT(context, kDctCodingSse2) {}
  virtual ~CStudioBlockOutputEncoderDCT() = default;

  void BeginField(const FieldCoding& field);

  /// Selects the code for the macroblocks that follow.
  void PrepareQuantiser(uint32_t code) { current_ = quantiser_.Prepare(code); }

  void SelectResetDCPredictors() { predictors_.SelectReset(true); }
  void SelectRunningDCPredictors() { predictors_.SelectReset(false); }

  void EncodeMacroBlock(const MacroblockData& unit, BitWriter& output);

 protected:
  CStudioBlockOutputEncoderDCT(const CodingContext& context, const DctCodingKernels& kernels)
      : context_(context), kernels_(kernels), quantiser_(context) {}

 private:
  /// The symbols for a level and the run before it, with room for the level's own bits unless it
  /// is an escape.
  struct LevelCode {
    uint64_t length : 8;
    uint64_t code : 56;
  };

  /// The codes that may follow a context.
  struct ContextCodes {
    LevelCode level[kBlockSize - 1]
                   [kEscapeClass + 1];  ///< By the run and the context that it leaves.
    CombinedCode endOfBlock;
  };

  void BuildCodes(const VlcCodeSet& codes);
  void WriteAcLevels(const QuantisedBlock& block, uint32_t scanEnd, BitWriter& bits) const;

  const CodingContext& context_;
  const DctCodingKernels& kernels_;
  FieldQuantiser quantiser_;
  MacroblockQuantiser current_{};
  DcPredictors predictors_;
  std::optional<VlcCodeSet> builtFrom_;
  std::array<ContextCodes, kAfterDc + 1> codes_;
};

class CStudioBlockOutputEncoderDCT_SSE3 : public CStudioBlockOutputEncoderDCT {
 public:
  explicit CStudioBlockOutputEncoderDCT_SSE3(const CodingContext& context)
      : CStudioBlockOutputEncoderDCT(context, kDctCodingSsse3) {}
};

}  // namespace quarn_ostel_zi4dov_encoder
