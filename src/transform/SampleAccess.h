// The policies by which host samples are fetched, eight of a line at a time.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarn_ostel_zi4dov_encoder {

/// Reads a sample from an address that need not be aligned.
template <class T>
T LoadSample(const uint8_t* address) {
  T sample;
  std::memcpy(&sample, address, sizeof sample);
  return sample;
}

/// The samples of a line are adjacent.
template <class T>
struct CNoStride {
  static __m128i Load(const uint8_t* first, size_t /*stepBytes*/) {
    const auto* vector = reinterpret_cast<const __m128i_u*>(first);
    if constexpr (sizeof(T) == 1) {
      return _mm_unpacklo_epi8(_mm_loadl_epi64(vector), _mm_setzero_si128());
    } else {
      return _mm_loadu_si128(vector);
    }
  }
};

/// The samples of a line lie a step apart. Nothing between or after them is read.
template <class T>
struct CStride {
  static __m128i Load(const uint8_t* first, size_t stepBytes) {
    const auto at = [=](size_t x) {
      return static_cast<short>(LoadSample<T>(first + x * stepBytes));
    };
    return _mm_setr_epi16(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
  }
};

/// What the shift policies share: each saturates its result to the coded bit depth.
class CShiftPolicy {
 public:
  CShiftPolicy(uint32_t bitDepth, uint32_t amount)
      : amount_(_mm_cvtsi32_si128(static_cast<int>(amount))),
        largest_(_mm_set1_epi16(static_cast<short>((1 << bitDepth) - 1))) {}

 protected:
  static __m128i MinUnsigned(__m128i a, __m128i b) {
    return _mm_sub_epi16(a, _mm_subs_epu16(a, b));
  }

  __m128i amount_;
  __m128i largest_;
};

struct CNoShift : CShiftPolicy {
  using CShiftPolicy::CShiftPolicy;
  __m128i operator()(__m128i samples) const { return MinUnsigned(samples, largest_); }
};

struct CShiftLeft : CShiftPolicy {
  using CShiftPolicy::CShiftPolicy;
  __m128i operator()(__m128i samples) const {
    // Held at the first value that is too large, a sample cannot wrap in the shift.
    const __m128i tooLarge = _mm_add_epi16(_mm_srl_epi16(largest_, amount_), _mm_set1_epi16(1));
    return MinUnsigned(_mm_sll_epi16(MinUnsigned(samples, tooLarge), amount_), largest_);
  }
};

struct CShiftRight : CShiftPolicy {
  using CShiftPolicy::CShiftPolicy;
  __m128i operator()(__m128i samples) const {
    return MinUnsigned(_mm_srl_epi16(samples, amount_), largest_);
  }
};

}  // namespace quarn_ostel_zi4dov_encoder
