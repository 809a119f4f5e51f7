#include "bitstream/BlockOutputEncoderDct.h"

#include <algorithm>
#include <bit>

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// The table that follows a level. It is computed, not looked up, since each level's table would
/// otherwise wait for the load of the one before.
constexpr uint32_t NextTable(uint32_t levelClass, bool isOneAfterRun) {
  return levelClass + 2 - isOneAfterRun;
}

static_assert(NextTable(1, true) == AcSymbolExtraBits[kRunAndOneSymbolBase + 1].nextTable);
static_assert(NextTable(1, false) == AcSymbolExtraBits[kLevelSymbolBase + 1].nextTable);
static_assert(NextTable(kEscapeClass, false) == AcSymbolExtraBits[kEscapeSymbol].nextTable);

constexpr uint32_t LowBits(int32_t value, uint32_t count) {
  return static_cast<uint32_t>(value) & ((1u << count) - 1);
}

}  // namespace

void CStudioBlockOutputEncoderDCT::BeginField(const FieldCoding& field) {
  quantiser_.BeginField(field);
  predictors_.SetResetValue(DcResetValue(context_.format, field.parameters.dctPrecision));
  BuildCodes(*field.codes);
}

void CStudioBlockOutputEncoderDCT::BuildCodes(const VlcCodeSet& codes) {
  for (uint32_t t = 0; t < kAcTableCount; ++t) {
    TableCodes& table = tables_[t];
    table.endOfBlock = codes.Code(t, kEndOfBlockSymbol);
    for (uint32_t c = 1; c <= kEscapeClass; ++c)
      table.level[c] = codes.Code(t, kLevelSymbolBase + c);
    for (uint32_t run = 1; run < kBlockSize; ++run) {
      const uint32_t runClass = std::bit_width(run);
      const uint32_t extra = run - std::bit_floor(run);
      const CombinedCode alone = codes.Code(t, kRunSymbolBase + runClass);
      const CombinedCode withOne = codes.Code(t, kRunAndOneSymbolBase + runClass);
      table.run[0][run] = {alone.code | extra, alone.length};
      table.run[1][run] = {withOne.code >> 1 | extra, withOne.length - 1};
    }
  }
  tables_[kAfterRunTable].level[1] = {0, 1};
}

inline void CStudioBlockOutputEncoderDCT::WriteAcLevels(const QuantisedBlock& block,
                                                        uint32_t scanEnd, BitWriter& bits) const {
  uint32_t table = 0;
  uint32_t next = 1;
  uint64_t remaining = block.nonZero & ~uint64_t{1} & ~uint64_t{0} >> (kBlockSize - scanEnd);
  for (; remaining != 0; remaining &= remaining - 1) {
    const uint32_t position = std::countr_zero(remaining);
    const uint32_t run = position - next;
    const uint32_t levelClass = block.levelClass[position];
    const int32_t level = block.level[position];
    const bool isOne = levelClass == 1;
    const CombinedCode runPart = tables_[table].run[isOne][run];
    const CombinedCode levelPart = tables_[run != 0 ? kAfterRunTable : table].level[levelClass];
    const uint64_t code = uint64_t{runPart.code} << levelPart.length | levelPart.code;
    const uint32_t length = runPart.length + levelPart.length;

    if (levelClass != kEscapeClass) [[likely]] {
      // A negative level is sent as the complement of its magnitude.
      bits.PutBits(length, code | LowBits(level - (level < 0), levelClass));
    } else {
      const uint32_t width = quantiser_.EscapeLength();
      const int32_t bound = 1 << (width - 1);
      bits.PutBits(length + width,
                   code << width | LowBits(std::clamp(level, -bound, bound - 1), width));
    }
    table = NextTable(levelClass, isOne & (run != 0));
    next = position + 1;
  }
  bits.PutBits(tables_[table].endOfBlock.length, tables_[table].endOfBlock.code);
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
