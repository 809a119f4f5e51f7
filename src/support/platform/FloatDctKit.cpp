#include "support/platform/FloatDctKit.h"

#include <emmintrin.h>

namespace quarn_ostel_zi4dov_encoder {
namespace {

// sqrt(2) cos(k pi / 16). With the factor, frequencies 0 and 4 need no multiplication and so are
// exact, and two passes give 8 times the orthonormal transform.
constexpr float kC1 = 1.387039845F;
constexpr float kC2 = 1.306562965F;
constexpr float kC3 = 1.175875602F;
constexpr float kC5 = 0.785694958F;
constexpr float kC6 = 0.541196100F;
constexpr float kC7 = 0.275899379F;

/// Four 8-point transforms side by side, in place.
void Transform(__m128 (&x)[8]) {
  const __m128 s0 = x[0] + x[7], s1 = x[1] + x[6], s2 = x[2] + x[5], s3 = x[3] + x[4];
  const __m128 d0 = x[0] - x[7], d1 = x[1] - x[6], d2 = x[2] - x[5], d3 = x[3] - x[4];
  const __m128 a = s0 + s3, b = s1 + s2, e = s0 - s3, f = s1 - s2;
  x[0] = a + b;
  x[4] = a - b;
  x[2] = kC2 * e + kC6 * f;
  x[6] = kC6 * e - kC2 * f;
  x[1] = (kC1 * d0 + kC3 * d1) + (kC5 * d2 + kC7 * d3);
  x[3] = (kC3 * d0 - kC7 * d1) - (kC1 * d2 + kC5 * d3);
  x[5] = (kC5 * d0 - kC1 * d1) + (kC7 * d2 + kC3 * d3);
  x[7] = (kC7 * d0 - kC5 * d1) + (kC3 * d2 - kC1 * d3);
}

/// Transforms each column of `source` into a line of `destination`.
void TransformColumnsToLines(const float* source, float* destination, float scale) {
  for (int column = 0; column < 8; column += 4) {
    __m128 x[8];
    for (int y = 0; y < 8; ++y) x[y] = _mm_load_ps(source + 8 * y + column);
    Transform(x);
    _MM_TRANSPOSE4_PS(x[0], x[1], x[2], x[3]);
    _MM_TRANSPOSE4_PS(x[4], x[5], x[6], x[7]);
    for (int i = 0; i < 4; ++i) {
      _mm_store_ps(destination + 8 * (column + i), x[i] * scale);
      _mm_store_ps(destination + 8 * (column + i) + 4, x[i + 4] * scale);
    }
  }
}

__m128i RoundHalfAwayAndSaturate(__m128 x) {
  // Adding 0.5 itself would carry the float just below 0.5 up to 1.
  const __m128 almostHalf = _mm_set1_ps(0x1.fffffep-2F);
  const __m128 biased = x + _mm_or_ps(almostHalf, _mm_and_ps(x, _mm_set1_ps(-0.0F)));
  // An overflow converts to the lowest integer, whose complement is the highest.
  const __m128 isTooHigh = _mm_cmple_ps(_mm_set1_ps(0x1p31F), biased);
  return _mm_xor_si128(_mm_cvttps_epi32(biased), _mm_castps_si128(isTooHigh));
}

}  // namespace

void InitialiseFloatDctKit() {}

void ConvertInt16ToFloat(const int16_t* source, float* destination, size_t length) {
  for (size_t i = 0; i < length; i += 8) {
    const __m128i words = _mm_load_si128(reinterpret_cast<const __m128i*>(source + i));
    const __m128i signs = _mm_srai_epi16(words, 15);
    _mm_store_ps(destination + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, signs)));
    _mm_store_ps(destination + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(words, signs)));
  }
}

[[gnu::flatten]] void ForwardDct8x8(const float* source, float* destination) {
  alignas(16) float transposed[64];
  TransformColumnsToLines(source, transposed, 1.0F);
  TransformColumnsToLines(transposed, destination, 0.125F);
}

void ConvertFloatToInt32(const float* source, int32_t* destination, size_t length, float scale) {
  for (size_t i = 0; i < length; i += 4) {
    _mm_store_si128(reinterpret_cast<__m128i*>(destination + i),
                    RoundHalfAwayAndSaturate(_mm_load_ps(source + i) * scale));
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
