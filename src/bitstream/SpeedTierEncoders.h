// The macroblock encoders of the Faster and Fastest tiers, which choose quantisers as they write.
// Their units are not shuffled, so a position is also its unit's number.
#pragma once

#include <cstdint>
#include <memory>

#include "bitstream/BlockLengthEstimatorDct.h"
#include "bitstream/MacroBlockEncoder.h"

namespace quarn_ostel_zi4dov_encoder {

/// Steers one quantiser through a chunk, by the bits spent against the budgets.
class RateSteering {
 public:
  RateSteering(uint32_t startCode, uint32_t macroblocks, uint32_t dctMacroblocks, int64_t budget);

  /// Moves the code by at most one step. Called before each DCT macroblock.
  void Steer();
  void Account(uint32_t code, uint32_t bitsUsed, uint32_t budget);

  uint32_t Code() const { return code_; }

  /// A macroblock's budget, cut in proportion if the chunk is behind.
  uint32_t Target(uint32_t budget) const;

  /// Latches once the bits left, as a fraction of the budgets left, fall below a threshold that
  /// grows with the codes used so far. `exponent` shapes that threshold.
  bool IsFallingShort(double exponent);

  bool IsInLastFifth() const { return remaining_ < dctMacroblocks_ / 5; }
  bool IsAtLast() const { return remaining_ == 1; }

 private:
  const uint32_t period_;
  const uint32_t dctMacroblocks_;
  uint32_t code_;
  uint32_t raiseCount_;
  uint32_t lowerCount_;
  uint32_t remaining_;
  uint32_t codeSum_ = 0;
  int64_t bitsLeft_;
  int64_t budgetsLeft_;
  double ratio_ = 1;
  bool latched_ = false;
};

/// Aims at the budgets that the Faster rate control has left in the DCT units.
class CMacroBlockEncoderFaster : public CMacroBlockEncoder {
 public:
  CMacroBlockEncoderFaster(const FieldContext& context, ChunkTable& chunkTable);

 protected:
  static constexpr uint32_t kStartCode = 15;

  void EncodeField(const FieldCoding& field, IndexRange positions) override;
  virtual uint32_t ChooseStartCode(IndexRange positions);
  virtual uint32_t ChooseCode(uint32_t position, RateSteering& steering);

  /// Steps from `code` to the finest one at which the DCT units of `sample` take at most `target`.
  uint32_t FitCode(IndexRange sample, uint32_t code, uint32_t target);

 private:
  RateSteering BeginSteering(IndexRange positions);

  std::unique_ptr<CStudioBlockLengthEstimatorDCT> estimator_;
};

/// Codes every macroblock with the DCT, and aims at the format's average bits for each.
class CMacroBlockEncoderFastest : public CMacroBlockEncoderFaster {
 public:
  CMacroBlockEncoderFastest(const FieldContext& context, ChunkTable& chunkTable);

 private:
  void EncodeField(const FieldCoding& field, IndexRange positions) override;
  uint32_t ChooseStartCode(IndexRange positions) override;
  uint32_t ChooseCode(uint32_t position, RateSteering& steering) override;

  const uint32_t bitsPerMacroblock_;
};

}  // namespace quarn_ostel_zi4dov_encoder
