#include "records/ZeroRuns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#include "records/AcVlcTables.h"

namespace quarn_ostel_zi4dov_encoder {

namespace {

/// The zeros of a set of bit strings, such as a code followed by any extra bits. What two sets
/// give one after the other follows from these alone, as long as each string of the one can stand
/// before each string of the other.
struct Zeros {
  bool canBeZero = false;     ///< Some string is all zeros;
  uint32_t zeroLength = 0;    ///< the longest such is this long.
  bool canBeNonZero = false;  ///< Some string holds a 1;
  uint32_t leading = 0;       ///< of those, one begins with this many zeros
  uint32_t trailing = 0;      ///< and one ends with this many.
  uint32_t longest = 0;       ///< The longest run of zeros inside any string.

  uint32_t LeadingAny() const {
    return std::max(canBeZero ? zeroLength : 0, canBeNonZero ? leading : 0);
  }
  uint32_t TrailingAny() const {
    return std::max(canBeZero ? zeroLength : 0, canBeNonZero ? trailing : 0);
  }
};

/// The empty string.
constexpr Zeros kEmpty{.canBeZero = true};

Zeros Fixed(uint32_t code, uint32_t length) {
  if (code == 0) return {true, length, false, 0, 0, length};
  Zeros zeros{.canBeNonZero = true,
              .leading = static_cast<uint32_t>(std::countl_zero(code)) - (32 - length),
              .trailing = static_cast<uint32_t>(std::countr_zero(code))};
  for (uint32_t bit = 0, run = 0; bit < length; ++bit) {
    run = (code >> bit & 1) != 0 ? 0 : run + 1;
    zeros.longest = std::max(zeros.longest, run);
  }
  return zeros;
}

/// Every string of `length` bits.
Zeros AnyBits(uint32_t length) {
  if (length == 0) return kEmpty;
  return {true, length, true, length - 1, length - 1, length};
}

/// Each string of one set followed by each string of the other.
Zeros Then(const Zeros& a, const Zeros& b) {
  Zeros both{.canBeZero = a.canBeZero && b.canBeZero,
             .canBeNonZero = a.canBeNonZero || b.canBeNonZero};
  if (both.canBeZero) both.zeroLength = a.zeroLength + b.zeroLength;
  if (a.canBeNonZero) both.leading = a.leading;
  if (a.canBeZero && b.canBeNonZero)
    both.leading = std::max(both.leading, a.zeroLength + b.leading);
  if (b.canBeNonZero) both.trailing = b.trailing;
  if (b.canBeZero && a.canBeNonZero) {
    both.trailing = std::max(both.trailing, b.zeroLength + a.trailing);
  }
  both.longest = std::max({a.longest, b.longest, a.TrailingAny() + b.LeadingAny()});
  return both;
}

/// The strings of either set.
Zeros Either(const Zeros& a, const Zeros& b) {
  const auto larger = [](bool hasA, uint32_t ofA, bool hasB, uint32_t ofB) {
    return std::max(hasA ? ofA : 0, hasB ? ofB : 0);
  };
  return {a.canBeZero || b.canBeZero,
          larger(a.canBeZero, a.zeroLength, b.canBeZero, b.zeroLength),
          a.canBeNonZero || b.canBeNonZero,
          larger(a.canBeNonZero, a.leading, b.canBeNonZero, b.leading),
          larger(a.canBeNonZero, a.trailing, b.canBeNonZero, b.trailing),
          std::max(a.longest, b.longest)};
}

/// A DCT macroblock begins with 11, or with 101 and its quantiser_scale_code, 1 to 31.
Zeros DctMacroblockHeader() {
  Zeros header = Fixed(0b11, 2);
  for (uint32_t code = 1; code < 32; ++code) header = Either(header, Fixed(0b101 << 5 | code, 8));
  return header;
}

/// A DPCM macroblock begins with 010 or 011.
Zeros DpcmMacroblockHeader() { return Either(Fixed(0b010, 3), Fixed(0b011, 3)); }

/// The code of dct_dc_size, for luma or chroma, then a difference of that many bits, which can be
/// any bits, then beyond 8 bits a marker bit.
Zeros DcDifference() {
  Zeros dc = Fixed(DcSizeVlcTable[0][0].code, DcSizeVlcTable[0][0].length);
  for (const auto& table : DcSizeVlcTable) {
    for (uint32_t size = 0; size < std::size(table); ++size) {
      const Zeros marker = size > 8 ? Fixed(1, 1) : kEmpty;
      dc = Either(dc,
                  Then(Then(Fixed(table[size].code, table[size].length), AnyBits(size)), marker));
    }
  }
  return dc;
}

/// The level field of an escape, for magnitudes from 256 to LargestEscapedLevel: +256 begins with
/// width - 9 zeros, +-2^(width - 2) end with width - 2, and -LargestEscapedLevel is a 1, width - 2
/// zeros and a 1.
Zeros EscapeField(uint32_t width) { return {false, 0, true, width - 9, width - 2, width - 2}; }

/// What follows a symbol's code. Every value of the extra bits can occur, but for the largest run
/// offset of class 6, whose bits are all ones and so add no zeros.
Zeros ExtraBits(uint32_t symbol, uint32_t escapeLength) {
  if (symbol == kEscapeSymbol) return EscapeField(escapeLength);
  return AnyBits(AcSymbolExtraBits[symbol].extraBits);
}

}  // namespace

bool HoldsStartCodeZeros(const uint8_t* data, uint32_t length) {
  uint32_t zeros = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t byte = data[i];
    if (zeros + static_cast<uint32_t>(std::countl_zero(byte)) >= kStartCodeZeros) return true;
    zeros = byte == 0 ? zeros + 8 : static_cast<uint32_t>(std::countr_zero(byte));
  }
  return false;
}

uint32_t LongestZeroRun(const AcVlcTableSet& set, uint32_t escapeLength) {
  std::array<std::array<std::optional<Zeros>, kAcSymbolCount>, kAcTableCount> codes;
  for (uint32_t table = 0; table < kAcTableCount; ++table) {
    for (uint32_t symbol = 0; symbol < kAcSymbolCount; ++symbol) {
      if (!CanBeChosen(table, symbol) || !HasCode(set, table, symbol)) continue;
      codes[table][symbol] = Then(Fixed(set.code[symbol][table], set.length[symbol][table]),
                                  ExtraBits(symbol, escapeLength));
    }
  }
  const Zeros dc = DcDifference(), dctHeader = DctMacroblockHeader();

  uint32_t longest = std::max(dc.longest, dctHeader.longest);
  // The zeros that `bits` leave at their end when `zeros` zeros stand before them.
  const auto pass = [&longest](uint32_t zeros, const Zeros& bits) {
    longest =
        std::min(std::max({longest, bits.longest, zeros + bits.LeadingAny()}), kEndlessZeroRun);
    const uint32_t after = std::max(bits.canBeNonZero ? bits.trailing : 0,
                                    bits.canBeZero ? zeros + bits.zeroLength : 0);
    return std::min(after, kEndlessZeroRun);
  };

  // The most zeros that can stand before a code of each table, and after an end of block; each
  // only grows, and stops at the cap, so the walk ends.
  std::array<std::optional<uint32_t>, kAcTableCount> beforeCode;
  std::optional<uint32_t> afterBlock;
  bool grown = true;
  const auto grow = [&grown](std::optional<uint32_t>& most, uint32_t zeros) {
    if (most >= zeros) return;
    most = zeros;
    grown = true;
  };
  while (grown) {
    grown = false;
    // A block begins after its macroblock's header or after the block before.
    grow(beforeCode[0], pass(std::max(dctHeader.TrailingAny(), afterBlock.value_or(0)), dc));
    for (uint32_t table = 0; table < kAcTableCount; ++table) {
      if (!beforeCode[table]) continue;
      for (uint32_t symbol = 0; symbol < kAcSymbolCount; ++symbol) {
        if (!codes[table][symbol]) continue;
        const uint32_t after = pass(*beforeCode[table], *codes[table][symbol]);
        grow(symbol == kEndOfBlockSymbol ? afterBlock
                                         : beforeCode[AcSymbolExtraBits[symbol].nextTable],
             after);
      }
    }
  }
  // The last block of a macroblock stands before the next macroblock's header or before the end
  // of the slice. A DCT header begins with a 1; the zeros at the end of a slice run on into the
  // start code that follows it, as they should.
  if (afterBlock) pass(*afterBlock, DpcmMacroblockHeader());
  return longest;
}

}  // namespace quarn_ostel_zi4dov_encoder
