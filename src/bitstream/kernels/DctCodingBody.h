// The DCT coding kernels over an instruction set `Isa`, for inclusion by one file for each.
//
// The standard form of the quantiser is (trunc(64 |c| / step) + r) >> 6. Scaling by 64 changes no
// float's mantissa, so that is floor(|c| / step + r / 64) with the same single-precision quotient.
// Adding r / 64 in single precision moves no sum across a whole number: the sum is exact unless it
// passes into a higher binade, and the only whole number that it could then be rounded up to is 1,
// from a quotient just below 1/2; but such a quotient is at least 1 / (2 step) > 2^-19 short of it.
#pragma once

#include "bitstream/kernels/DctCodingKernels.h"
#include "support/Vector.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

inline __m128i Bytes(uint32_t value) { return _mm_set1_epi8(static_cast<char>(value)); }

inline __m128 SignBits() { return _mm_set1_ps(-0.0f); }

inline __m128 Magnitudes(const float* magnitudes) { return _mm_load_ps(magnitudes); }

inline __m128 Magnitudes(const int32_t* coefficients) {
  return _mm_andnot_ps(SignBits(), _mm_cvtepi32_ps(Load(coefficients)));
}

/// Four level magnitudes, before their truncation.
template <class Source>
__m128 Quantise(const Source* source, const BlockQuantiser& quantiser, int i) {
  return _mm_add_ps(_mm_div_ps(Magnitudes(source + i), _mm_load_ps(quantiser.step + i)),
                    _mm_set1_ps(quantiser.rounding));
}

/// The classes of sixteen levels. The bit length of a truncated float is its exponent plus one.
inline __m128i Classes(const __m128 (&levels)[4]) {
  const auto exponent = [&](int i) { return _mm_srli_epi32(_mm_castps_si128(levels[i]), 23); };
  const __m128i biased = _mm_packus_epi16(_mm_packs_epi32(exponent(0), exponent(1)),
                                          _mm_packs_epi32(exponent(2), exponent(3)));
  return _mm_min_epu8(_mm_subs_epu8(biased, Bytes(126)), Bytes(kEscapeClass));
}

template <class Isa>
void QuantiseBlock(const int32_t* coefficients, const BlockQuantiser& quantiser,
                   QuantisedBlock& out) {
  uint64_t zeros = 0;
#pragma GCC unroll 4
  for (int first = 0; first < 64; first += 16) {
    __m128 magnitudes[4];
    for (int k = 0; k < 4; ++k) magnitudes[k] = Quantise(coefficients, quantiser, first + 4 * k);
    for (int k = 0; k < 4; ++k) {
      const int i = first + 4 * k;
      Store(out.level + i,
            Isa::WithSignOf(_mm_cvttps_epi32(magnitudes[k]), Load(coefficients + i)));
    }
    const __m128i classes = Classes(magnitudes);
    Store(out.levelClass + first, classes);
    zeros |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(classes, _mm_setzero_si128())))
             << first;
  }
  out.nonZero = ~zeros;
}

inline void LoadMagnitudes(const int32_t* coefficients, uint32_t blocks, float* magnitudes) {
#pragma GCC unroll 8
  for (uint32_t i = 0; i < 64 * blocks; i += 4)
    _mm_store_ps(magnitudes + i, Magnitudes(coefficients + i));
}

/// For each byte, the largest of itself and those after it.
inline __m128i SuffixMaximum(__m128i bytes) {
  bytes = _mm_max_epu8(bytes, _mm_srli_si128(bytes, 1));
  bytes = _mm_max_epu8(bytes, _mm_srli_si128(bytes, 2));
  bytes = _mm_max_epu8(bytes, _mm_srli_si128(bytes, 4));
  return _mm_max_epu8(bytes, _mm_srli_si128(bytes, 8));
}

/// The AcLengthTable column of each of a block's positions.
///
/// A level at position i has the key 2 (64 - i), plus 1 if it is of class 1, and a zero has none.
/// The largest key from a zero on thus tells where its run ends and on what kind of level.
template <class Isa>
void FindColumns(const __m128i (&classes)[4], __m128i (&columns)[4]) {
  const __m128i none = _mm_setzero_si128();
  __m128i laterKey = none;
#pragma GCC unroll 4
  for (int v = 3; v >= 0; --v) {
    const __m128i positionKey =
        _mm_sub_epi8(Bytes(128 - 32 * v),
                     _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30));
    const __m128i isZero = _mm_cmpeq_epi8(classes[v], none);
    const __m128i ownKey = _mm_sub_epi8(positionKey, _mm_cmpeq_epi8(classes[v], Bytes(1)));
    const __m128i nextKey = _mm_max_epu8(SuffixMaximum(_mm_andnot_si128(isZero, ownKey)), laterKey);
    laterKey = Isa::BroadcastFirstByte(nextKey);

    const __m128i endsOnOne = _mm_and_si128(nextKey, Bytes(1));
    const __m128i twiceRun = _mm_add_epi8(_mm_sub_epi8(positionKey, nextKey), endsOnOne);
    const __m128i runColumn = _mm_or_si128(Isa::RunColumn(twiceRun), endsOnOne);
    const __m128i isRun = _mm_andnot_si128(_mm_cmpeq_epi8(nextKey, none), isZero);
    columns[v] = _mm_or_si128(classes[v], _mm_and_si128(isRun, runColumn));
  }
}

/// Each position's index in the AcLengthTable. Position 0, the DC, gets one that costs nothing; in
/// its place, the result is the index of an end of block after position 63.
template <class Isa>
uint32_t FindIndices(const __m128i (&classes)[4], uint8_t* indices) {
  __m128i columns[4];
  FindColumns<Isa>(classes, columns);

  __m128i earlierIsZero = _mm_setzero_si128();
  __m128i earlierRowStart = Bytes(255);
#pragma GCC unroll 4
  for (int v = 0; v < 4; ++v) {
    const __m128i isZero = _mm_cmpeq_epi8(classes[v], _mm_setzero_si128());
    const __m128i isOneAfterRun =
        _mm_and_si128(_mm_cmpeq_epi8(classes[v], Bytes(1)), Isa::Preceding(isZero, earlierIsZero));
    const __m128i row = _mm_or_si128(_mm_add_epi8(classes[v], isOneAfterRun),
                                     _mm_and_si128(isZero, Bytes(AcLengthTable::kAfterZeroRow)));
    // No product exceeds a byte, so one 16-bit multiplication serves two positions.
    const __m128i rowStart = _mm_mullo_epi16(row, _mm_set1_epi16(AcLengthTable::kColumns));
    Store(indices + 16 * v, _mm_adds_epu8(Isa::Preceding(rowStart, earlierRowStart), columns[v]));
    earlierIsZero = isZero;
    earlierRowStart = rowStart;
  }
  return static_cast<uint32_t>(_mm_extract_epi16(earlierRowStart, 7)) >> 8;
}

/// The AC bits of a macroblock, without a branch on its data: vector code finds every position's
/// table index, and the lengths are then added up blindly.
template <class Isa, class Source>
uint32_t CountBits(const Source* source, const MacroblockQuantiser& quantiser,
                   const AcLengthTable& lengths) {
  alignas(16) uint8_t indices[12][64];
  uint32_t bits = 0;
  uint32_t closingBits = 0;
  for (uint32_t b = 0; b < quantiser.blocks; ++b, source += 64) {
    const BlockQuantiser& steps = b < quantiser.lumaBlocks ? *quantiser.luma : *quantiser.chroma;
    __m128i classes[4];
#pragma GCC unroll 4
    for (int v = 0; v < 4; ++v) {
      __m128 levels[4];
      for (int k = 0; k < 4; ++k) levels[k] = Quantise(source, steps, 16 * v + 4 * k);
      classes[v] = Classes(levels);
    }
    classes[0] = _mm_max_epu8(classes[0], _mm_cvtsi32_si128(AcLengthTable::kAfterDcRow));
    closingBits += lengths.bits[FindIndices<Isa>(classes, indices[b])];
  }
  for (uint32_t b = 0; b < quantiser.blocks; ++b) {
#pragma GCC unroll 64
    for (int i = 1; i < 64; ++i) bits += lengths.bits[indices[b][i]];
  }
  return lengths.alwaysCountsEndOfBlock ? bits + closingBits : bits;
}

template <class Isa>
constexpr DctCodingKernels kKernelsFor{QuantiseBlock<Isa>, LoadMagnitudes, CountBits<Isa, int32_t>,
                                       CountBits<Isa, float>};

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
