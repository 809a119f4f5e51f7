#include "bitstream/kernels/CountBitsBody.h"
#include "bitstream/kernels/DpcmBody.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

struct Sse2 {
  /// For each byte the one before it; the first gets the last of `earlier`.
  static __m128i Preceding(__m128i bytes, __m128i earlier) {
    return _mm_or_si128(_mm_slli_si128(bytes, 1), _mm_srli_si128(earlier, 15));
  }

  static __m128i PrecedingWords(__m128i words, __m128i earlier) {
    return _mm_or_si128(_mm_slli_si128(words, 2), _mm_srli_si128(earlier, 14));
  }

  static __m128i ReverseWords(__m128i words) {
    constexpr int kReverse = _MM_SHUFFLE(0, 1, 2, 3);
    words = _mm_shufflehi_epi16(_mm_shufflelo_epi16(words, kReverse), kReverse);
    return _mm_shuffle_epi32(words, _MM_SHUFFLE(1, 0, 3, 2));
  }

  static __m128i BroadcastFirstByte(__m128i bytes) {
    return _mm_shuffle_epi32(_mm_shufflelo_epi16(_mm_unpacklo_epi8(bytes, bytes), 0), 0);
  }

  /// Exact below 2^24.
  static __m128 FloatMagnitudes(__m128i integers) {
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_cvtepi32_ps(integers));
  }

  static __m128i AbsoluteWords(__m128i words) {
    return _mm_max_epi16(words, _mm_subs_epi16(_mm_setzero_si128(), words));
  }

  /// Where the rows of the AcLengthTable start for the Contexts of the same arguments.
  static __m128i RowStarts(__m128i classes, __m128i preceding) {
    // No product exceeds a byte, so one 16-bit multiplication serves two positions.
    return _mm_mullo_epi16(Contexts(classes, preceding), _mm_set1_epi16(AcLengthTable::kColumns));
  }

  /// The column of a run of 1 to 63 zeros without its last bit, from the key that RunColumns
  /// gives it; 0 for the keys 0, 1 and from 128 on.
  static __m128i RunColumn(__m128i key) {
    __m128i half = Bytes(AcLengthTable::kRunColumnBase / 2 + 1);
    for (uint32_t run = 2; run <= 32; run *= 2) {
      half = _mm_sub_epi8(half, _mm_cmpgt_epi8(key, Bytes(2 * run - 1)));
    }
    // Signed, the keys from 128 on are below 0.
    return _mm_and_si128(_mm_add_epi8(half, half), _mm_cmpgt_epi8(key, Bytes(1)));
  }
};

}  // namespace

const DctCodingKernels kDctCodingSse2{QuantiseBlock<Sse2>, LoadMagnitudes<Sse2>, CountBits<Sse2>};
const DpcmKernels kDpcmSse2{MapResiduals<Sse2>, CountRiceBits, PackRiceCodes};

}  // namespace quarn_ostel_zi4dov_encoder
