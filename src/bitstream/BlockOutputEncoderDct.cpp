#include "bitstream/BlockOutputEncoderDct.h"

#include <algorithm>
#include <bit>

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// The bits of its own that a level has, by the context that it leaves.
constexpr uint32_t kLevelMask[kEscapeClass] = {1, 1, 3, 7, 15, 31, 63, 127, 255};

/// The symbol of a run, with the run's extra bits in place.
CombinedCode RunCode(const VlcCodeSet& codes, uint32_t table, uint32_t run, bool endsOnOne) {
  const CombinedCode symbol =
      codes.Code(table, (endsOnOne ? kRunAndOneSymbolBase : kRunSymbolBase) + std::bit_width(run));
  return {symbol.code | (run - std::bit_floor(run)) << endsOnOne, symbol.length};
}

/// A level in two's complement, held to what `width` bits may carry.
uint32_t EscapeField(int32_t complemented, uint32_t width) {
  const int32_t bound = LargestEscapedLevel(width);
  const int32_t level = std::clamp(complemented + (complemented < 0), -bound, bound);
  return static_cast<uint32_t>(level) & ((1u << width) - 1);
}

}  // namespace

void CStudioBlockOutputEncoderDCT::BeginField(const FieldCoding& field) {
  quantiser_.BeginField(field);
  predictors_.SetResetValue(DcResetValue(context_.format, field.parameters.dctPrecision));
  if (builtFrom_ != *field.codes) BuildCodes(*field.codes);
}

void CStudioBlockOutputEncoderDCT::BuildCodes(const VlcCodeSet& codes) {
  for (uint32_t context = 0; context <= kAfterDc; ++context) {
    const uint32_t table = TableOfContext(context);
    ContextCodes& out = codes_[context];
    out.endOfBlock = codes.Code(table, kEndOfBlockSymbol);
    for (uint32_t c = 1; c <= kEscapeClass; ++c) {
      const CombinedCode level = codes.Code(table, kLevelSymbolBase + c);
      out.level[0][c] = {level.length, level.code};
    }
    for (uint32_t run = 1; run < kBlockSize - 1; ++run) {
      const CombinedCode withOne = RunCode(codes, table, run, true);
      out.level[run][kAfterRunAndOne] = {withOne.length, withOne.code};
      const CombinedCode alone = RunCode(codes, table, run, false);
      for (uint32_t c = 2; c <= kEscapeClass; ++c) {
        const CombinedCode level = codes.Code(kAfterRunTable, kLevelSymbolBase + c);
        out.level[run][c] = {alone.length + level.length,
                             uint64_t{alone.code} << level.length | level.code};
      }
    }
  }
  builtFrom_ = codes;
}

inline void CStudioBlockOutputEncoderDCT::WriteAcLevels(const QuantisedBlock& block,
                                                        uint32_t scanEnd, BitWriter& bits) const {
  const ContextCodes* codes = &codes_[kAfterDc];
  size_t previous = 0;
  for (uint64_t remaining = block.nonZero & ~uint64_t{0} >> (kBlockSize - scanEnd); remaining != 0;
       remaining &= remaining - 1) {
    const size_t position = static_cast<uint32_t>(std::countr_zero(remaining));
    const size_t context = block.context[position];
    const LevelCode symbols = codes->level[position - previous - 1][context];
    if (context != kEscapeClass) [[likely]] {
      bits.PutBits(symbols.length,
                   uint64_t{symbols.code} | (block.level[position] & kLevelMask[context]));
    } else {
      const uint32_t width = quantiser_.EscapeLength();
      bits.PutBits(symbols.length + width,
                   uint64_t{symbols.code} << width | EscapeField(block.level[position], width));
    }
    codes = &codes_[context];
    previous = position;
  }
  bits.PutBits(codes->endOfBlock.length, codes->endOfBlock.code);
}

void CStudioBlockOutputEncoderDCT::EncodeMacroBlock(const MacroblockData& unit, BitWriter& output) {
  std::array<QuantisedBlock, kMaxBlocks> quantised;
  for (uint32_t b = 0; b < current_.blocks; ++b) {
    kernels_.quantiseBlock(unit.coefficients[b].data(), QuantiserOfBlock(current_, b),
                           quantised[b]);
  }

  BitWriter bits = output;
  predictors_.BeginMacroblock();
  for (uint32_t b = 0; b < current_.blocks; ++b) {
    const DcCode dc =
        EncodeDcDifference(context_.layout, b, predictors_.Difference(b, unit.coefficients[b][0]));
    bits.PutBits(dc.length + dc.needsMarker, uint64_t{dc.bits} << dc.needsMarker | dc.needsMarker);
    WriteAcLevels(quantised[b], unit.scanEnd[b], bits);
  }
  output = bits;
}

}  // namespace quarn_ostel_zi4dov_encoder
