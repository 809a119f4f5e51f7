// The quantiser over an instruction set `Isa`, for inclusion by one file for each.
//
// Its definition is (trunc(64 |c| / step) + r) >> 6. Scaling by 64 changes no float's mantissa, so
// that is floor(|c| / step + r / 64) with the same single-precision quotient. Adding r / 64 in
// single precision moves no sum across a whole number: the sum is exact unless it passes into a
// higher binade, and the only whole number that it could then be rounded up to is 1, from a
// quotient just below 1/2; but such a quotient is at least 1 / (2 step) > 2^-19 short of it.
#pragma once

#include <cstddef>

#include "bitstream/kernels/DctCodingKernels.h"
#include "support/Vector.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

inline __m128i IsZero(__m128i bytes) { return _mm_cmpeq_epi8(bytes, _mm_setzero_si128()); }

/// The classes of sixteen levels from their magnitudes before truncation, or from any floats that
/// have the same exponents. The bit length of a truncated float is its exponent plus one.
inline __m128i ClassesOf(const __m128 (&quarter)[4]) {
  const auto exponent = [&](int k) { return _mm_srli_epi32(_mm_castps_si128(quarter[k]), 23); };
  const __m128i biased = _mm_packus_epi16(_mm_packs_epi32(exponent(0), exponent(1)),
                                          _mm_packs_epi32(exponent(2), exponent(3)));
  return _mm_min_epu8(_mm_subs_epu8(biased, Bytes(126)), Bytes(kEscapeClass));
}

/// The magnitudes of sixteen levels, before their truncation.
template <class Isa>
struct Magnitudes {
  Magnitudes(const int32_t* coefficients, const float* steps, float rounding) {
    for (int k = 0; k < 4; ++k) {
      const __m128 magnitude = Isa::FloatMagnitudes(Load(coefficients + 4 * k));
      quarter[k] =
          _mm_add_ps(_mm_div_ps(magnitude, _mm_load_ps(steps + 4 * k)), _mm_set1_ps(rounding));
    }
  }

  __m128i Classes() const { return ClassesOf(quarter); }

  __m128 quarter[4];
};

/// The classes of sixteen levels by a quantiser's stand-ins for its division: `scales` points into
/// its classScale, and the offsets follow.
template <class Isa>
__m128i ClassesByProduct(const int32_t* coefficients, const float* scales) {
  static_assert(offsetof(BlockQuantiser, classOffset) ==
                offsetof(BlockQuantiser, classScale) + sizeof(BlockQuantiser::classScale));
  __m128 quarter[4];
  for (int k = 0; k < 4; ++k) {
    const __m128 magnitude = Isa::FloatMagnitudes(Load(coefficients + 4 * k));
    quarter[k] = _mm_add_ps(_mm_mul_ps(magnitude, _mm_load_ps(scales + 4 * k)),
                            _mm_load_ps(scales + 64 + 4 * k));
  }
  return ClassesOf(quarter);
}

inline __m128i IsOneAfterRun(__m128i classes, __m128i preceding) {
  return _mm_and_si128(_mm_cmpeq_epi8(classes, Bytes(1)), IsZero(preceding));
}

/// The contexts that sixteen positions leave, from their classes and those one position earlier.
inline __m128i Contexts(__m128i classes, __m128i preceding) {
  static_assert(kAfterRunAndOne == 0);
  return _mm_or_si128(_mm_andnot_si128(IsOneAfterRun(classes, preceding), classes),
                      _mm_and_si128(IsZero(classes), Bytes(kAfterZero)));
}

template <class Isa>
void QuantiseBlock(const int32_t* coefficients, const BlockQuantiser& quantiser,
                   QuantisedBlock& out) {
  uint64_t zeros = 1;
  __m128i earlier = _mm_setzero_si128();
#pragma GCC unroll 4
  for (int first = 0; first < 64; first += 16) {
    const Magnitudes<Isa> magnitudes(coefficients + first, quantiser.step + first,
                                     quantiser.rounding);
    for (int k = 0; k < 4; ++k) {
      const __m128i negative = _mm_srai_epi32(Load(coefficients + first + 4 * k), 31);
      Store(out.level + first + 4 * k,
            _mm_xor_si128(_mm_cvttps_epi32(magnitudes.quarter[k]), negative));
    }
    const __m128i classes =
        _mm_max_epu8(magnitudes.Classes(), _mm_cvtsi32_si128(first == 0 ? kAfterDc : 0));
    Store(out.levelClass + first, classes);
    Store(out.context + first, Contexts(classes, Isa::Preceding(classes, earlier)));
    zeros |= static_cast<uint64_t>(_mm_movemask_epi8(IsZero(classes))) << first;
    earlier = classes;
  }
  out.nonZero = ~zeros;
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
