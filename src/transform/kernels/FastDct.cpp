#include <emmintrin.h>

#include <array>

#include "transform/kernels/DctKernels.h"
#include "transform/kernels/ZigZagStore.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// Eight signed 16-bit values.
struct Words {
  __m128i bits;
};

/// Four signed 32-bit values.
struct Longs {
  __m128i bits;
};

/// The eight inputs or outputs of as many one-dimensional transforms as there are lanes.
template <class Lanes>
using Octet = std::array<Lanes, 8>;

Words operator+(Words a, Words b) { return {_mm_add_epi16(a.bits, b.bits)}; }
Words operator-(Words a, Words b) { return {_mm_sub_epi16(a.bits, b.bits)}; }
Longs operator+(Longs a, Longs b) { return {_mm_add_epi32(a.bits, b.bits)}; }
Longs operator-(Longs a, Longs b) { return {_mm_sub_epi32(a.bits, b.bits)}; }

/// floor(a * Fraction / 2^16).
template <int16_t Fraction>
Words MultiplyHigh(Words a) {
  return {_mm_mulhi_epi16(a.bits, _mm_set1_epi16(Fraction))};
}

/// floor(a * Fraction / 2^16), without a 32-bit multiplication: for a = 2^16 high + low, this is
/// high * Fraction + floor(low * Fraction / 2^16).
template <int16_t Fraction>
Longs MultiplyHigh(Longs a) {
  const Longs ofHigh{_mm_madd_epi16(a.bits, _mm_set1_epi32(Fraction * 0x10000))};
  const Longs ofLow{_mm_mulhi_epu16(a.bits, _mm_set1_epi32(Fraction & 0xFFFF))};
  if constexpr (Fraction >= 0) return ofHigh + ofLow;
  // The unsigned multiplication took the fraction for 2^16 more than it is.
  return ofHigh + ofLow - Longs{_mm_and_si128(a.bits, _mm_set1_epi32(0xFFFF))};
}

/// floor(a * Q12 / 4096). The constant is split into -1, 0 or 1, which needs no rounding, and a
/// rest below one half, which fits a signed 16-bit fraction.
template <int Q12, class Lanes>
Lanes Product(Lanes a) {
  constexpr int kWhole = (Q12 + 2048) >> 12;
  static_assert(kWhole >= -1 && kWhole <= 1);
  const Lanes rest = MultiplyHigh<(Q12 - kWhole * 4096) * 16>(a);
  return kWhole == 0 ? rest : kWhole > 0 ? rest + a : rest - a;
}

/// sqrt(8) times the orthonormal 8-point DCT-II, factorised after Loeffler, Ligtenberg and
/// Moschytz: butterflies, then three rotations of three products each. Every product rounds down,
/// so the sign of each constant is part of the result.
template <class Lanes>
Octet<Lanes> Transform(const Octet<Lanes>& x) {
  const Lanes s0 = x[0] + x[7], s1 = x[1] + x[6], s2 = x[2] + x[5], s3 = x[3] + x[4];
  const Lanes d0 = x[0] - x[7], d1 = x[1] - x[6], d2 = x[2] - x[5], d3 = x[3] - x[4];
  Octet<Lanes> y;

  const Lanes a = s0 + s3, b = s1 + s2;
  y[0] = a + b;
  y[4] = a - b;

  const Lanes e = s0 - s3, f = s1 - s2;
  const Lanes r = Product<-3135>(f);  // -2 cos(3 pi / 8)
  y[2] = r - Product<-5352>(e + f);   // -sqrt(2) cos(pi / 8)
  y[6] = Product<2217>(e - f) + r;    // sqrt(2) cos(3 pi / 8)

  const Lanes n = d1 + d2, m = d1 - d2;
  const Lanes p0 = Product<5793>(d0), p3 = Product<5793>(d3);  // sqrt(2)

  const Lanes g1 = n + p0, j1 = m + p3;
  const Lanes h1 = Product<4816>(g1);  // cos(pi / 16) + sin(pi / 16)
  y[1] = Product<799>(j1 - g1) + h1;   // sin(pi / 16)
  y[7] = h1 - Product<4017>(j1 + g1);  // cos(pi / 16)

  const Lanes g2 = n - p0, j2 = m - p3;
  const Lanes h2 = Product<-1130>(g2);  // sin(3 pi / 16) - cos(3 pi / 16)
  y[3] = Product<2276>(j2 - g2) + h2;   // sin(3 pi / 16)
  y[5] = Product<-3406>(j2 + g2) - h2;  // -cos(3 pi / 16)
  return y;
}

/// Moves the value at index i of the 64 to the index that is i rotated left by one of its six bits.
Octet<Words> Interleave(const Octet<Words>& in) {
  Octet<Words> out;
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = {_mm_unpacklo_epi16(in[i].bits, in[i + 4].bits)};
    out[2 * i + 1] = {_mm_unpackhi_epi16(in[i].bits, in[i + 4].bits)};
  }
  return out;
}

Octet<Words> Transpose(const Octet<Words>& in) { return Interleave(Interleave(Interleave(in))); }

Octet<Words> LoadWords(const void* block) {
  Octet<Words> words;
  for (int i = 0; i < 8; ++i) words[i] = {_mm_load_si128(static_cast<const __m128i*>(block) + i)};
  return words;
}

void StoreWords(const Octet<Words>& words, int16_t* block) {
  for (int i = 0; i < 8; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(block) + i, words[i].bits);
}

/// The first four values, times 2^Shift.
template <int Shift = 0>
Longs WidenLow(Words a) {
  return {_mm_srai_epi32(_mm_unpacklo_epi16(_mm_setzero_si128(), a.bits), 16 - Shift)};
}

/// The last four values, times 2^Shift.
template <int Shift = 0>
Longs WidenHigh(Words a) {
  return {_mm_srai_epi32(_mm_unpackhi_epi16(_mm_setzero_si128(), a.bits), 16 - Shift)};
}

}  // namespace

[[gnu::flatten]] void ForwardDctFast32(const int32_t* columnMajorBlock, int32_t* coefficients) {
  // The first pass fits 16 bits: its operands reach 19774 and its results 8 * 4095.
  const auto* halves = reinterpret_cast<const __m128i*>(columnMajorBlock);
  Octet<Words> columns;
  for (int x = 0; x < 8; ++x) columns[x] = {_mm_packs_epi32(halves[2 * x], halves[2 * x + 1])};
  const Octet<Words> lines = Transpose(Transform(columns));

  __m128i raster[16];
#pragma GCC unroll 2
  for (int half = 0; half < 2; ++half) {
    Octet<Longs> wide;
    for (int y = 0; y < 8; ++y) wide[y] = half == 0 ? WidenLow(lines[y]) : WidenHigh(lines[y]);
    wide = Transform(wide);
    for (int v = 0; v < 8; ++v) raster[2 * v + half] = _mm_slli_epi32(wide[v].bits, 4);
  }
  StoreZigZag<RasterOrder()>(raster, coefficients);
  coefficients[0] >>= 4;
}

[[gnu::flatten]] void WidenTransposed(const uint16_t* block, int32_t* columnMajorBlock) {
  const Octet<Words> columns = Transpose(LoadWords(block));
  auto* halves = reinterpret_cast<__m128i*>(columnMajorBlock);
  for (int x = 0; x < 8; ++x) {
    halves[2 * x] = _mm_unpacklo_epi16(columns[x].bits, _mm_setzero_si128());
    halves[2 * x + 1] = _mm_unpackhi_epi16(columns[x].bits, _mm_setzero_si128());
  }
}

[[gnu::flatten]] void ForwardDctFast16(int16_t* columnMajorBlock, int32_t* coefficients) {
  // Dropping two bits keeps the second pass within 16 bits: its results reach 64 * 2047 / 4.
  Octet<Words> lines = Transpose(Transform(LoadWords(columnMajorBlock)));
  for (Words& line : lines) line.bits = _mm_srai_epi16(line.bits, 2);
  StoreWords(lines, columnMajorBlock);
  const Octet<Words> frequencies = Transform(lines);

  // One bit for the halving, two for those dropped and four for the scale of the coefficients.
  constexpr int kScaleBits = 1 + 2 + 4;
  __m128i raster[16];
  for (int v = 0; v < 8; ++v) {
    raster[2 * v] = WidenLow<kScaleBits>(frequencies[v]).bits;
    raster[2 * v + 1] = WidenHigh<kScaleBits>(frequencies[v]).bits;
  }
  StoreZigZag<RasterOrder()>(raster, coefficients);
  coefficients[0] >>= 4;
}

[[gnu::flatten]] void HalveTransposed(const uint16_t* block, int16_t* columnMajorBlock) {
  Octet<Words> columns = Transpose(LoadWords(block));
  for (Words& column : columns) column.bits = _mm_srli_epi16(column.bits, 1);
  StoreWords(columns, columnMajorBlock);
}

}  // namespace quarn_ostel_zi4dov_encoder
