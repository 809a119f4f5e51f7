#pragma once

#include <cstdint>

// The definition of the bit-exact DCT, for use at compile time. c(k) stands for
// 2^17 cos(k pi / 16), taken to the nearest integer.

namespace quarn_ostel_zi4dov_encoder {

constexpr int kDctWeightFractionBits = 17;

/// c(1), c(3), c(5) and c(7).
constexpr int32_t OddCosineWeightTable[4] = {128553, 108982, 72820, 25571};

/// c(6), c(4), c(2) and c(0).
constexpr int32_t EvenCosineConstants[4] = {50159, 92682, 121095, 131072};

/// c(k) for any k.
consteval int32_t FixedCosine(int k) {
  k = (k < 0 ? -k : k) % 32;
  if (k > 16) k = 32 - k;
  if (k == 8) return 0;
  const int sign = k > 8 ? -1 : 1;
  if (k > 8) k = 16 - k;
  return sign * (k % 2 != 0 ? OddCosineWeightTable[k / 2] : EvenCosineConstants[3 - k / 2]);
}

/// The weight of the sample in line y and column x for vertical frequency v and horizontal
/// frequency u: 2 cos A cos B as cos(A - B) + cos(A + B), with pi / 4 for the angle of frequency 0.
/// The two cosines are rounded separately, so the weights keep the symmetries of the DCT exactly
/// but are not a product of a line factor and a column factor.
consteval int32_t DctWeight(int v, int u, int y, int x) {
  const int a = u == 0 ? 4 : (2 * x + 1) * u;
  const int b = v == 0 ? 4 : (2 * y + 1) * v;
  return FixedCosine(a - b) + FixedCosine(a + b);
}

}  // namespace quarn_ostel_zi4dov_encoder
