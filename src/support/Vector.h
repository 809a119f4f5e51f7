// Small helpers for the vector kernels. They have internal linkage, so each kernel file gets copies
// of its own, compiled for its own instruction set.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace quarn_ostel_zi4dov_encoder {
namespace {

inline __m128i Load(const void* aligned) {
  return _mm_load_si128(static_cast<const __m128i*>(aligned));
}

inline __m128i LoadUnaligned(const void* address) {
  return _mm_loadu_si128(static_cast<const __m128i_u*>(address));
}

inline void Store(void* aligned, __m128i value) {
  _mm_store_si128(static_cast<__m128i*>(aligned), value);
}

inline __m128i Bytes(uint32_t value) { return _mm_set1_epi8(static_cast<char>(value)); }
inline __m128i Words(uint32_t value) { return _mm_set1_epi16(static_cast<short>(value)); }

/// `a` where `mask` is set, else `b`.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

/// Adds neighbouring signed 16-bit lanes into 32-bit lanes.
inline __m128i AddPairs(__m128i lanes) { return _mm_madd_epi16(lanes, _mm_set1_epi16(1)); }

inline uint32_t SumLanes32(__m128i lanes) {
  lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
  lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(lanes));
}

inline uint32_t SumLanes16(__m128i lanes) { return SumLanes32(AddPairs(lanes)); }

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
