/*
 * Quantises the blocks of a macroblock and writes them as variable-length codes. BeginField must
 * come first: it sets up the quantiser and the DC reset value, and has BuildCodes merge each run
 * with the level after it, so that a level and its run take one lookup. EncodeMacroBlock then
 * carries a piece of unwritten bits from block to block through Join and WriteBlock. The DC
 * predictors run on from one macroblock to the next unless a reset is selected.
 */
#include "bitstream/BlockOutputEncoderDct.h"

#include <algorithm>
#include <bit>

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// The symbol of a run, with the run's extra bits in place.
CombinedCode RunCode(const VlcCodeSet& codes, uint32_t table, uint32_t run, bool endsOnOne) {
  const CombinedCode symbol =
      codes.Code(table, (endsOnOne ? kRunAndOneSymbolBase : kRunSymbolBase) + std::bit_width(run));
  // A run of 5 has width 3 and leaves 5 - 4 = 1 as its extra bits. With a 1 after the run they
  // move up one place, which keeps bit 0 free for that level's sign.
  return {symbol.code | (run - std::bit_floor(run)) << endsOnOne, symbol.length};
}

/// A level in two's complement, held to what `width` bits may carry.
uint32_t EscapeField(int32_t complemented, uint32_t width) {
  const int32_t bound = LargestEscapedLevel(width);
  // Negative levels arrive one too low, -5 as -6, which suits the masking in NextLevel. Adding 1
  // restores -5, or 0xFFB in a field of 12 bits.
  const int32_t level = std::clamp(complemented + (complemented < 0), -bound, bound);
  return static_cast<uint32_t>(level) & ((1u << width) - 1);
}

}  // namespace

void CStudioBlockOutputEncoderDCT::BeginField(const FieldCoding& field) {
  quantiser_.BeginField(field);
  predictors_.SetResetValue(DcResetValue(context_.format, field.parameters.dctPrecision));
  escapeLength_ = quantiser_.EscapeLength();
  // Compares contents with a copy of the last set, so fields with equal tables skip the rebuild.
  // The copy is empty at first, so the first field builds.
  if (builtFrom_ != *field.codes || builtEscapeLength_ != escapeLength_) BuildCodes(*field.codes);
}

void CStudioBlockOutputEncoderDCT::BuildCodes(const VlcCodeSet& codes) {
  // Room for the level's own bits, or for an escape's field.
  const auto set = [&](size_t index, uint64_t code, uint32_t length, uint32_t levelClass) {
    const uint32_t field = levelClass == kEscapeClass ? escapeLength_ : 0;
    levelCodes_[index] = code << field;
    levelLengths_[index] = static_cast<uint8_t>(length + field);
  };
  for (uint32_t context = 0; context <= kAfterDc; ++context) {
    const uint32_t table = TableOfContext(context);
    const size_t row = context * kContextStride;
    endOfBlock_[context] = codes.Code(table, kEndOfBlockSymbol);
    for (uint32_t c = 1; c <= kEscapeClass; ++c) {
      const CombinedCode level = codes.Code(table, kLevelSymbolBase + c);
      set(row + c, level.code, level.length, c);
    }
    // The longest run is 62: zeros at positions 1 to 62 and a level at 63.
    for (uint32_t run = 1; run < kBlockSize - 1; ++run) {
      const size_t columns = row + run * kColumns;
      const CombinedCode withOne = RunCode(codes, table, run, true);
      set(columns + kAfterRunAndOne, withOne.code, withOne.length, 1);  // A level of class 1.
      const CombinedCode alone = RunCode(codes, table, run, false);
      // Class 1 is left out, since a 1 after a run shares the run's symbol. Other levels take
      // their code from the after-run table, whatever the context before the run.
      for (uint32_t c = 2; c <= kEscapeClass; ++c) {
        const CombinedCode level = codes.Code(kAfterRunTable, kLevelSymbolBase + c);
        set(columns + c, uint64_t{alone.code} << level.length | level.code,
            alone.length + level.length, c);
      }
    }
  }
  builtFrom_ = codes;
  builtEscapeLength_ = escapeLength_;
}

// The row of the next level follows from where this one stands and the context that it leaves.
inline CStudioBlockOutputEncoderDCT::Piece CStudioBlockOutputEncoderDCT::NextLevel(
    const QuantisedBlock& block, uint64_t& remaining, size_t& row) const {
  const size_t position = static_cast<unsigned>(std::countr_zero(remaining));
  remaining &= remaining - 1;
  const size_t context = block.context[position];
  const size_t columns = kColumns * position;
  const size_t index = row + columns + context;
  // Adding the next level's columns to this gives its run. After a level at 1, one at 4 lands 4 -
  // 1 - 1 = 2 rows into the context's part of the table.
  row = rowAfter_[context] - columns;
  const int32_t level = block.level[position];
  if (context != kEscapeClass) [[likely]] {
    // The mask cuts out sign and size together: under mask 7, 5 gives 101 and -5, held as -6,
    // gives 010.
    return {levelCodes_[index] | (static_cast<uint32_t>(level) & levelMask_[context]),
            levelLengths_[index]};
  }
  return {levelCodes_[index] | EscapeField(level, escapeLength_), levelLengths_[index]};
}

// Pieces are gathered into one write while they fit, four at a time as a rule.
inline CStudioBlockOutputEncoderDCT::Piece CStudioBlockOutputEncoderDCT::Join(Piece gathered,
                                                                              Piece next,
                                                                              BitWriter& bits) {
  const uint32_t length = gathered.length + next.length;
  if (length > BitWriter::kMaxBitsAtOnce) [[unlikely]] {
    bits.PutBits(gathered.length, gathered.value);
    return next;
  }
  return {gathered.value << next.length | next.value, length};
}

// The end of block is left gathered, for the next DC to join.
inline CStudioBlockOutputEncoderDCT::Piece CStudioBlockOutputEncoderDCT::WriteBlock(
    const QuantisedBlock& block, uint32_t scanEnd, Piece gathered, BitWriter& bits) const {
  // A scan end of 10 keeps positions 0 to 9. It must lie in 1 to 64, as a shift by 64 is
  // undefined.
  const uint64_t coded = block.nonZero & ~uint64_t{0} >> (kBlockSize - scanEnd);
  uint64_t remaining = coded;
  size_t row = rowAfter_[kAfterDc];
  while (remaining != 0) {
    gathered = Join(gathered, NextLevel(block, remaining, row), bits);
    if (remaining == 0) break;
    gathered = Join(gathered, NextLevel(block, remaining, row), bits);
    if (remaining == 0) break;
    gathered = Join(gathered, NextLevel(block, remaining, row), bits);
    bits.PutBits(gathered.length, gathered.value);
    gathered = {};
    if (remaining == 0) break;
    gathered = NextLevel(block, remaining, row);
  }
  // The table for the end of block depends on the last level kept, not on the last one quantised,
  // so a lowered scan end changes it too.
  const uint32_t last = coded != 0 ? block.context[std::bit_width(coded) - 1] : kAfterDc;
  const CombinedCode end = endOfBlock_[last];
  return Join(gathered, {end.code, end.length}, bits);
}

void CStudioBlockOutputEncoderDCT::EncodeMacroBlock(const MacroblockData& unit, BitWriter& output) {
  std::array<QuantisedBlock, kMaxBlocks> quantised;
  for (uint32_t b = 0; b < current_.blocks; ++b) {
    kernels_.quantiseBlock(unit.coefficients[b].data(), QuantiserOfBlock(current_, b),
                           quantised[b]);
  }

  BitWriter bits = output;
  predictors_.BeginMacroblock();
  Piece gathered;
  for (uint32_t b = 0; b < current_.blocks; ++b) {
    const DcCode dc =
        EncodeDcDifference(context_.layout, b, predictors_.Difference(b, unit.coefficients[b][0]));
    // A needed marker is a 1 appended below the code: a difference of 300 has size 9, above 8, and
    // so takes one.
    const Piece dcPiece{uint64_t{dc.bits} << dc.needsMarker | dc.needsMarker,
                        dc.length + dc.needsMarker};
    gathered = WriteBlock(quantised[b], unit.scanEnd[b], Join(gathered, dcPiece, bits), bits);
  }
  // The last end of block is still gathered here and would otherwise be lost.
  bits.PutBits(gathered.length, gathered.value);
  output = bits;
}

}  // namespace quarn_ostel_zi4dov_encoder
