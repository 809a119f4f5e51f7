#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace quarn_ostel_zi4dov_encoder {

/// A quantiser matrix in zig-zag order, as the stream carries it. Entry 0 belongs to the DC.
using IntraMatrix = std::array<uint8_t, 64>;

// clang-format off
/// For each scan position, the raster index 8v + u of its coefficient.
inline constexpr std::array<uint8_t, 64> kZigZagScan = {
     0,  1,  8, 16,  9,  2,  3, 10, 17, 24, 32, 25, 18, 11,  4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,  6,  7, 14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// clang-format on

/// A matrix that is constant along the diagonals of the scan: the first value serves u + v = 1 to
/// 5, and the others serve u + v = 6 to 14 in turn.
constexpr IntraMatrix MakeBandedMatrix(std::array<uint8_t, 10> bandValues) {
  IntraMatrix matrix{8};
  for (size_t position = 1; position < matrix.size(); ++position) {
    const int diagonal = kZigZagScan[position] / 8 + kZigZagScan[position] % 8;
    matrix[position] = bandValues[std::max(diagonal - 5, 0)];
  }
  return matrix;
}

/// The default intra matrix of ISO/IEC 14496-2, which a decoder applies when it is sent none.
inline constexpr IntraMatrix StandardIntraQuantiserMatrix = [] {
  // clang-format off
  constexpr uint8_t kRaster[64] = {
       8, 17, 18, 19, 21, 23, 25, 27,
      17, 18, 19, 21, 23, 25, 27, 28,
      20, 21, 22, 23, 24, 26, 28, 30,
      21, 22, 23, 24, 26, 28, 30, 32,
      22, 23, 24, 26, 28, 30, 32, 35,
      23, 24, 26, 28, 30, 32, 35, 38,
      25, 26, 28, 30, 32, 35, 38, 41,
      27, 28, 30, 32, 35, 38, 41, 45};
  // clang-format on
  IntraMatrix matrix{};
  for (size_t position = 0; position < matrix.size(); ++position) {
    matrix[position] = kRaster[kZigZagScan[position]];
  }
  return matrix;
}();

/// Whether the quantiser can divide by all AC entries of these 64. It never divides by entry 0.
constexpr bool IsUsableMatrix(const uint8_t* matrix) {
  return std::all_of(matrix + 1, matrix + 64, [](uint8_t entry) { return entry != 0; });
}

}  // namespace quarn_ostel_zi4dov_encoder
