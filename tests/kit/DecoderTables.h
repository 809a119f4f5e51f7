// The tables of ISO/IEC 14496-2 that the test decoder needs.
#pragma once

#include <array>
#include <cstdint>

#include "kit/BitReader.h"
#include "mp4enc/Records.h"

namespace quarn_ostel_zi4dov_encoder::test {

/// A quantiser matrix in zig-zag order.
using Matrix = std::array<uint8_t, 64>;

using AcTables = std::array<PrefixCode, 12>;
inline constexpr uint32_t kAcSymbols = 22;

/// Table 1 follows a run, and so codes only the levels from 2 up.
constexpr bool IsAcSymbolUsed(uint32_t table, uint32_t symbol) {
  return table != 1 || symbol >= 14;
}

/// For each scan position, 8 x vertical frequency + horizontal frequency.
inline constexpr std::array<uint8_t, 64> kZigZag = [] {
  std::array<uint8_t, 64> scan{};
  int position = 0;
  for (int diagonal = 0; diagonal < 15; ++diagonal) {
    for (int i = 0; i <= diagonal; ++i) {
      const int v = diagonal % 2 == 1 ? i : diagonal - i, u = diagonal - v;
      if (v < 8 && u < 8) scan[position++] = 8 * v + u;
    }
  }
  return scan;
}();

using Row = std::array<float, 8>;
using Block = std::array<Row, 8>;

/// The orthonormal basis of the DCT, [frequency][position].
Block CosineBasis();

Matrix DefaultMatrix();
AcTables DefaultAcTables();
/// The same, as a host would give them.
AcVlcTableSet DefaultAcVlcTables();
PrefixCode LumaDcSizeCode();
PrefixCode ChromaDcSizeCode();

/// The quantiser_scale of a code when q_scale_type is 1.
int NonLinearScale(int code);

}  // namespace quarn_ostel_zi4dov_encoder::test
