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
  /// A piece of the stream: `value`, right-aligned in `length` bits.
  struct Piece {
    uint64_t value = 0;
    uint32_t length = 0;
  };

  /// The columns of a row of codes are the contexts that a level can leave.
  static constexpr uint32_t kColumns = kEscapeClass + 1;
  /// A row for each run of zeros before a level, for each context before the run.
  static constexpr uint32_t kContextStride = (kBlockSize - 1) * kColumns;
  /// By the context that a level leaves, its row less the columns of its position: there the
  /// next level finds its code. The sum of them wraps, as `size_t`, for the levels further on.
  static constexpr std::array<size_t, kAfterDc + 1> RowsAfter() {
    std::array<size_t, kAfterDc + 1> rows{};
    for (size_t context = 0; context <= kAfterDc; ++context) {
      rows[context] = kContextStride * context - kColumns;
    }
    return rows;
  }

  void BuildCodes(const VlcCodeSet& codes);
  Piece WriteBlock(const QuantisedBlock& block, uint32_t scanEnd, Piece gathered,
                   BitWriter& bits) const;
  static Piece Join(Piece gathered, Piece next, BitWriter& bits);
  Piece NextLevel(const QuantisedBlock& block, uint64_t& remaining, size_t& row) const;

  const CodingContext& context_;
  const DctCodingKernels& kernels_;
  FieldQuantiser quantiser_;
  MacroblockQuantiser current_{};
  DcPredictors predictors_;
  uint32_t escapeLength_ = 0;
  std::optional<VlcCodeSet> builtFrom_;
  uint32_t builtEscapeLength_ = 0;
  /// By the context before the run, the run and the context after the level: the symbols for the
  /// level and the run before it, with room for the level's own bits, and apart from them their
  /// length. An escape's field is counted in its length, which is at most 56.
  std::array<uint64_t, (kAfterDc + 1) * kContextStride> levelCodes_{};
  std::array<uint8_t, (kAfterDc + 1) * kContextStride> levelLengths_{};
  // Kept beside the codes, to be found from the same address.
  const std::array<size_t, kAfterDc + 1> rowAfter_ = RowsAfter();
  /// By the context that a level leaves, the bits of its own.
  const std::array<uint32_t, kEscapeClass> levelMask_ = {1, 1, 3, 7, 15, 31, 63, 127, 255};
  std::array<CombinedCode, kAfterDc + 1> endOfBlock_;
};

class CStudioBlockOutputEncoderDCT_SSE3 : public CStudioBlockOutputEncoderDCT {
 public:
  explicit CStudioBlockOutputEncoderDCT_SSE3(const CodingContext& context)
      : CStudioBlockOutputEncoderDCT(context, kDctCodingSsse3) {}
};

}  // namespace quarn_ostel_zi4dov_encoder
