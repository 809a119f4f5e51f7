// The codes of a DCT block: one DC difference, then AC symbols. The symbol written last selects
// the table that codes the next; a block starts in table 0.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "mp4enc/Records.h"

namespace quarn_ostel_zi4dov_encoder {

inline constexpr uint32_t kAcTableCount = 12;
inline constexpr uint32_t kAcSymbolCount = 22;

// The AC symbols. The class of a run of zeros is its bit length, 1 to 6.
inline constexpr uint32_t kEndOfBlockSymbol = 0;
/// Plus its class: a run that ends in a level of magnitude 2 or more, which is the next symbol.
inline constexpr uint32_t kRunSymbolBase = 0;
/// Plus its class: a run together with the +1 or -1 that ends it.
inline constexpr uint32_t kRunAndOneSymbolBase = 6;
/// Plus the bit length of its magnitude, 1 to 8: a level.
inline constexpr uint32_t kLevelSymbolBase = 12;
/// A level of magnitude 256 or more, which follows in a field of its own.
inline constexpr uint32_t kEscapeSymbol = 21;

/// The table that codes the level after a run.
inline constexpr uint32_t kAfterRunTable = 1;

struct AcSymbolSyntax {
  uint32_t extraBits;  ///< The bits that follow the code, not counting the escape's field.
  uint32_t nextTable;
};

// clang-format off
inline constexpr std::array<AcSymbolSyntax, kAcSymbolCount> AcSymbolExtraBits = {{
    {0, 0},                                                           // end of block
    {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1},                   // runs
    {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2},                   // runs with +1 or -1
    {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {6, 8}, {7, 9}, {8, 10},  // levels
    {0, 11},                                                          // escape
}};
// clang-format on

/// The width of the two's-complement level that follows an escape code.
constexpr uint32_t EscapeLength(uint32_t bitDepth, uint32_t dctPrecision) {
  return bitDepth + dctPrecision + 4;
}

/// The widest escape field of a bit depth, at the finest dct_precision.
constexpr uint32_t LargestEscapeLength(uint32_t bitDepth) { return EscapeLength(bitDepth, 3); }

/// The largest magnitude that an escape field carries; larger levels are held to it. The field's
/// most negative value, a 1 and then only zeros, is never written: its zeros and those that begin
/// the next code would come too close to a start code.
constexpr int32_t LargestEscapedLevel(uint32_t escapeLength) {
  return (1 << (escapeLength - 1)) - 1;
}

/// The tables that a decoder applies when it is sent none.
extern const AcVlcTableSet DefaultAcVlcTableSet;

/// Whether a block can need this symbol in this table.
constexpr bool CanBeChosen(uint32_t table, uint32_t symbol) {
  return table != kAfterRunTable || symbol >= kLevelSymbolBase + 2;
}

/// Whether the entry is well formed: a length of 1 to 16 and a code that fits it.
bool HasCode(const AcVlcTableSet& set, uint32_t table, uint32_t symbol);

/// Whether every block can be written with the set and read back: each symbol that CanBeChosen
/// HasCode, and in each table the symbols that have one form a prefix code.
bool IsUsableTableSet(const AcVlcTableSet& set);

struct VlcCode {
  uint32_t code;  ///< Right-aligned.
  uint32_t length;
};

/// A code from its binary digits.
consteval VlcCode Vlc(std::string_view digits) {
  VlcCode result{0, static_cast<uint32_t>(digits.size())};
  for (const char digit : digits) result.code = 2 * result.code + (digit == '1');
  return result;
}

/// The codes of dct_dc_size, the bit length of a DC difference, without the difference's own bits.
/// Row 0 serves luma and all components of RGB, row 1 chroma.
inline constexpr VlcCode DcSizeVlcTable[2][19] = {
    {Vlc("001110"), Vlc("00110"), Vlc("0000"), Vlc("0010"), Vlc("111"), Vlc("101"), Vlc("011"),
     Vlc("010"), Vlc("100"), Vlc("110"), Vlc("0001"), Vlc("0011110"), Vlc("00111110"),
     Vlc("001111110"), Vlc("0011111110"), Vlc("00111111110"), Vlc("001111111110"),
     Vlc("0011111111110"), Vlc("0011111111111")},
    {Vlc("0000"), Vlc("0010"), Vlc("111"), Vlc("101"), Vlc("011"), Vlc("010"), Vlc("100"),
     Vlc("110"), Vlc("0001"), Vlc("00110"), Vlc("001110"), Vlc("0011110"), Vlc("00111110"),
     Vlc("001111110"), Vlc("0011111110"), Vlc("00111111110"), Vlc("001111111110"),
     Vlc("0011111111110"), Vlc("0011111111111")},
};

}  // namespace quarn_ostel_zi4dov_encoder
