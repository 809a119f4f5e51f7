// The DPCM kernels over an instruction set `Isa`, for inclusion by one file for each.
#pragma once

#include <algorithm>

#include "bitstream/kernels/DpcmKernels.h"
#include "support/Vector.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// Eight residuals, before they are wrapped into the sample range.
inline __m128i Residuals(__m128i sample, __m128i left, __m128i top, __m128i topLeft, __m128i mean) {
  // The prediction, the gradient clamped between the two neighbours, is their sum less the median
  // of all three; the least and the greatest of the three then add up to it and the top left.
  const __m128i low = _mm_min_epi16(left, top);
  const __m128i high = _mm_max_epi16(left, top);
  const __m128i median = _mm_min_epi16(_mm_max_epi16(topLeft, low), high);
  const __m128i prediction = _mm_sub_epi16(_mm_add_epi16(left, top), median);

  // The sign flips if the middle of the neighbours' range lies above the prediction; on a tie, if
  // the mean does. Counting the middle one higher when the mean is above settles both at once.
  const __m128i middle = _mm_srli_epi16(_mm_add_epi16(prediction, topLeft), 1);
  const __m128i flip =
      _mm_cmpgt_epi16(_mm_sub_epi16(middle, _mm_cmpgt_epi16(mean, prediction)), prediction);
  return _mm_sub_epi16(_mm_xor_si128(_mm_sub_epi16(sample, prediction), flip), flip);
}

template <class Isa, uint32_t kVectorsPerLine, bool kReverse>
void MapLines(const DpcmRegion& region, uint16_t* out) {
  const uint16_t* const samples = region.samples;
  const uint32_t count = region.count;
  const __m128i mid = Words(1 << (region.bitDepth - 1));
  const __m128i mean = Words(region.mean);
  const __m128i spareBits = _mm_cvtsi32_si128(static_cast<int>(16 - region.bitDepth));
  const __m128i spareBitsLessOne = _mm_cvtsi32_si128(static_cast<int>(15 - region.bitDepth));

  __m128i top[kVectorsPerLine];
  __m128i topLeft[kVectorsPerLine];
  for (uint32_t v = 0; v < kVectorsPerLine; ++v) top[v] = topLeft[v] = mid;

  for (uint32_t i = 0; i < count;) {
    __m128i before = mid;
    for (uint32_t v = 0; v < kVectorsPerLine; ++v, i += 8) {
      const __m128i line =
          kReverse ? Isa::ReverseWords(Load(samples + count - 8 - i)) : Load(samples + i);
      const __m128i left = Isa::PrecedingWords(line, before);
      // Shifting to the top of the lane wraps r; the code number is then 2r, inverted if r < 0.
      const __m128i wrapped =
          _mm_sll_epi16(Residuals(line, left, top[v], topLeft[v], mean), spareBits);
      Store(out + i,
            _mm_xor_si128(_mm_sra_epi16(wrapped, spareBitsLessOne), _mm_srai_epi16(wrapped, 15)));
      before = top[v] = line;
      topLeft[v] = left;
    }
  }
}

template <class Isa>
void MapResiduals(const DpcmRegion& region, bool reverse, uint16_t* residuals) {
  if (region.width == 16) {
    (reverse ? MapLines<Isa, 2, true> : MapLines<Isa, 2, false>)(region, residuals);
  } else {
    (reverse ? MapLines<Isa, 1, true> : MapLines<Isa, 1, false>)(region, residuals);
  }
}

/// Every code takes parameter + 1 bits and its quotient; an escape takes bitDepth - parameter more
/// than the quotient kRiceEscapeQuotient would. A byte lane adds up at most sixteen of either.
inline uint32_t CountRiceBits(const DpcmRegion& region, const uint16_t* residuals,
                              uint32_t parameter) {
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(parameter));
  const __m128i escape = _mm_set1_epi8(kRiceEscapeQuotient);
  __m128i quotients = _mm_setzero_si128();
  __m128i escapes = _mm_setzero_si128();
  for (const uint16_t* block = residuals; block != residuals + region.count; block += 64) {
    for (int i = 0; i < 64; i += 16) {
      const __m128i quotient =
          _mm_min_epu8(_mm_packus_epi16(_mm_srl_epi16(Load(block + i), shift),
                                        _mm_srl_epi16(Load(block + i + 8), shift)),
                       escape);
      quotients = _mm_add_epi8(quotients, quotient);
      escapes = _mm_sub_epi8(escapes, _mm_cmpeq_epi8(quotient, escape));
    }
  }
  const auto sum = [](__m128i bytes) {
    return SumLanes32(_mm_sad_epu8(bytes, _mm_setzero_si128()));
  };
  return region.count * (parameter + 1) + sum(quotients) +
         sum(escapes) * (region.bitDepth - parameter);
}

/// 2 to the power of each 32-bit lane, from 0 to 31, by way of the exponent of a float.
inline __m128i PowersOfTwo(__m128i exponents) {
  const __m128i one = _mm_set1_epi32(127 << 23);
  return _mm_cvttps_epi32(_mm_castsi128_ps(_mm_add_epi32(_mm_slli_epi32(exponents, 23), one)));
}

/// Builds the codes of eight residuals, and joins them in pairs, in fours and in all eight. A code
/// longer than 14 bits, and every escape, is given the length 0x7FFF instead, which marks the
/// groups that hold it as too long for one write; the writer sends those one code at a time.
///
/// Below that length, 2 to the second code's length fits a signed 16-bit lane, so one
/// multiply-add joins each pair; a pair then fits 28 bits, and one 64-bit product joins each four.
inline void PackRiceCodes(const DpcmRegion& region, const uint16_t* residuals, uint32_t parameter,
                          RiceGroups& groups) {
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(parameter));
  const __m128i leadingOne = Words(1 << parameter);
  const __m128i remainderMask = Words((1 << parameter) - 1);
  const __m128i shortest = Words(1 + parameter);
  // Escapes start at length kRiceEscapeQuotient + 1 + parameter.
  const __m128i longest = Words(std::min(14u, kRiceEscapeQuotient + parameter));
  RiceGroups::Eight* group = groups.eights;
  for (const uint16_t* end = residuals + region.count; residuals != end; residuals += 8, ++group) {
    const __m128i residual = Load(residuals);
    const __m128i quotient = _mm_srl_epi16(residual, shift);
    const __m128i value = _mm_or_si128(_mm_and_si128(residual, remainderMask), leadingOne);
    __m128i length = _mm_add_epi16(quotient, shortest);
    length = _mm_or_si128(length, _mm_srli_epi16(_mm_cmpgt_epi16(length, longest), 1));

    // Each pair's first code times 2 to the second's length, plus the second.
    const __m128i scales =
        _mm_or_si128(PowersOfTwo(_mm_srli_epi32(length, 16)), _mm_set1_epi32(1 << 16));
    const __m128i pairs = _mm_madd_epi16(value, scales);
    // The same in 64-bit lanes, for pairs 0 and 2 over pairs 1 and 3. Unmarked lengths fit a
    // byte, so a byte sum adds up each four; a marked one still leaves the sum above 56.
    const __m128i fours =
        _mm_or_si128(_mm_mul_epu32(pairs, PowersOfTwo(_mm_srli_epi64(AddPairs(length), 32))),
                     _mm_srli_epi64(pairs, 32));
    const __m128i fourLengths = _mm_sad_epu8(length, _mm_setzero_si128());
    const __m128i secondLength = _mm_unpackhi_epi64(fourLengths, fourLengths);
    const __m128i eight =
        _mm_or_si128(_mm_sll_epi64(fours, secondLength), _mm_unpackhi_epi64(fours, fours));

    Store(group->fours, fours);
    Store(group->fourLengths, fourLengths);
    Store(&group->value, _mm_unpacklo_epi64(eight, _mm_add_epi64(fourLengths, secondLength)));
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
