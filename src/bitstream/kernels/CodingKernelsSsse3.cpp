/*
 * Supplies the shared kernel templates with SSSE3 operations and gathers the resulting functions
 * in two tables of pointers. The templates call the static methods of Ssse3 where instruction sets
 * differ, and all forms of a kernel must agree in their results.
 */
#include <tmmintrin.h>

#include "bitstream/kernels/CountBitsBody.h"
#include "bitstream/kernels/DpcmBody.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// The operations of the SSE2 form, most of them in one instruction.
struct Ssse3 {
  static __m128i Preceding(__m128i bytes, __m128i earlier) {
    return _mm_alignr_epi8(bytes, earlier, 15);
  }

  static __m128i PrecedingWords(__m128i words, __m128i earlier) {
    return _mm_alignr_epi8(words, earlier, 14);
  }

  static __m128i ReverseWords(__m128i words) {
    return _mm_shuffle_epi8(words,
                            _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1));
  }

  static __m128i BroadcastFirstByte(__m128i bytes) {
    return _mm_shuffle_epi8(bytes, _mm_setzero_si128());
  }

  static __m128 FloatMagnitudes(__m128i integers) {
    return _mm_cvtepi32_ps(_mm_abs_epi32(integers));
  }

  // Here -32768 becomes 32768 if read as unsigned, not 32767 as in SSE2; both exceed any dead
  // zone.
  static __m128i AbsoluteWords(__m128i words) { return _mm_abs_epi16(words); }

  static __m128i RowStarts(__m128i classes, __m128i preceding) {
    // Clearing a byte below selects row 0, which must therefore be this context.
    static_assert(kAfterRunAndOne == 0);
    const __m128i rows =
        _mm_setr_epi8(kAfterZero, 1, 2, 3, 4, 5, 6, 7, 8, 9, kAfterDc, 0, 0, 0, 0, 0);
    // The largest start is 11 * 22 = 242, so no product carries into the neighbouring byte.
    const __m128i starts = _mm_mullo_epi16(rows, _mm_set1_epi16(AcLengthTable::kColumns));
    return _mm_andnot_si128(IsOneAfterRun(classes, preceding), _mm_shuffle_epi8(starts, classes));
  }

  /// Looks up both nibbles of the key; the high one gives the larger column unless it is 0. From
  /// 128 on, both look-ups give 0.
  static __m128i RunColumn(__m128i key) {
    static_assert(AcLengthTable::kRunColumnBase == 8);
    const __m128i byLow =
        _mm_setr_epi8(0, 0, 10, 10, 12, 12, 12, 12, 14, 14, 14, 14, 14, 14, 14, 14);
    const __m128i byHigh = _mm_setr_epi8(0, 16, 18, 18, 20, 20, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0);
    // The 16-bit shift drags in bits of the neighbouring byte, which the mask removes.
    const __m128i high = _mm_and_si128(_mm_srli_epi16(key, 4), Bytes(15));
    // Key 5, a run of 2, gives 12 from the low nibble; key 35, a run of 17, gives 10 and 18, of
    // which 18 is right.
    return _mm_max_epu8(_mm_shuffle_epi8(byLow, key), _mm_shuffle_epi8(byHigh, high));
  }
};

}  // namespace

const DctCodingKernels kDctCodingSsse3{QuantiseBlock<Ssse3>, LoadMagnitudes<Ssse3>,
                                       CountBits<Ssse3>};
const DpcmKernels kDpcmSsse3{MapResiduals<Ssse3>, CountRiceBits, PackRiceCodes};

}  // namespace quarn_ostel_zi4dov_encoder
