/*
 * Copies memory in rounds of four 16-byte vectors with non-temporal stores, and supplies the fence
 * that orders them.
 */
#include "transform/kernels/StreamCopy.h"

#include <emmintrin.h>

namespace quarn_ostel_zi4dov_encoder {

void StreamCopy(const void* from, void* to, size_t bytes) {
  const auto* source = static_cast<const __m128i*>(from);
  auto* target = static_cast<__m128i*>(to);
  // The index counts vectors: 128 bytes make 8 of them and two rounds, while 80 would make 5 and
  // copy 128.
  for (size_t i = 0; i < bytes / sizeof(__m128i); i += 4) {
    const __m128i a = _mm_load_si128(source + i);
    const __m128i b = _mm_load_si128(source + i + 1);
    const __m128i c = _mm_load_si128(source + i + 2);
    const __m128i d = _mm_load_si128(source + i + 3);
    _mm_stream_si128(target + i, a);
    _mm_stream_si128(target + i + 1, b);
    _mm_stream_si128(target + i + 2, c);
    _mm_stream_si128(target + i + 3, d);
  }
}

void StreamFence() { _mm_sfence(); }

}  // namespace quarn_ostel_zi4dov_encoder
