#include <tmmintrin.h>

#include "transform/kernels/DctKernels.h"
#include "transform/kernels/ExactDct.h"

// The 16 coefficients with both frequencies odd take 64 of the 142 multiplications of the SSE2
// form. A byte shuffle brings that down to 21.
//
// Odd numbers, whether frequencies or the 2x + 1 of a position, enter the weights only as factors
// of an angle. As such, and up to a sign, 1, 3, 7, 5 and 1 again are the powers 3^0 to 3^4. Number
// them by that exponent, so that multiplying becomes adding: frequencies (r, r - g) give line m and
// column m + h, which is on diagonal h, the weight
//
//   c(3^t (1 - 3^k)) + c(3^t (1 + 3^k)),  with t = m + r and k = h - g.
//
// Along a diagonal this is a cyclic convolution of length 4, and as t counts up c(0) stays, c(4)
// alternates, and c(2) and c(6) change sign every second step. So the terms of each kind are
// computed once for all r from sums and differences of lines m and m + 2, and butterflies combine
// them. Vector r holds the coefficient (r, r - g) in lane g.

namespace quarn_ostel_zi4dov_encoder {
namespace {

constexpr int kFirstOddVector = 12;

/// 3^exponent modulo 32, the period of c.
consteval int PowerOf3(int exponent) {
  return exponent % 8 == 0 ? 1 : 3 * PowerOf3((exponent + 7) % 8) % 32;
}

/// A power of 3 has the cosines of the odd number 2 * index + 1, below 8, times `sign`.
struct OddNumber {
  int index;
  int sign;
};

consteval OddNumber Reduce(int exponent) {
  const int32_t cosine = FixedCosine(PowerOf3(exponent));
  const int sign = cosine < 0 ? -1 : 1;
  int index = 0;
  while (OddCosineWeightTable[index] != sign * cosine) ++index;
  return {index, sign};
}

struct SignedShuffle {
  alignas(16) int8_t bytes[16];
  alignas(16) int16_t signs[8];
};

consteval SignedShuffle DiagonalShuffle(int firstLine) {
  SignedShuffle shuffle{};
  for (int i = 0; i < 8; ++i) {
    const OddNumber line = Reduce(firstLine + i % 2);
    const OddNumber column = Reduce(firstLine + i % 2 + i / 2);
    const int source = 2 * column.index + line.index - firstLine;
    shuffle.bytes[2 * i] = static_cast<int8_t>(2 * source);
    shuffle.bytes[2 * i + 1] = static_cast<int8_t>(2 * source + 1);
    shuffle.signs[i] = static_cast<int16_t>(line.sign * column.sign);
  }
  return shuffle;
}

/// Lines m = FirstLine and FirstLine + 1, with diagonal h in the 32-bit lane h.
template <int FirstLine>
__m128i Diagonals(const FoldedBlock& block) {
  static constexpr SignedShuffle kShuffle = DiagonalShuffle(FirstLine);
  const __m128i pairs = block.forOdd[FirstLine / 2].forOdd;
  return _mm_sign_epi16(_mm_shuffle_epi8(pairs, Load(kShuffle.bytes)), Load(kShuffle.signs));
}

/// The terms whose angle is a multiple of 4, and the others.
enum class Terms { kOfC4, kOfC2AndC6 };

consteval SplitWeights DiagonalWeights(Terms terms, int r, int k) {
  SplitWeights weights{};
  for (int i = 0; i < 8; ++i) {
    const int t = i % 2 + r, g = i / 2, h = (g + k) % 4;
    const auto term = [&](int angle) consteval {
      return (angle % 4 == 0) == (terms == Terms::kOfC4) ? FixedCosine(angle) : 0;
    };
    const int a = PowerOf3(t), b = PowerOf3(t + h - g);
    weights.Set(i, term(a - b) + term(a + b));
  }
  return weights;
}

/// Gives lane g of vector R its terms from diagonal g + K.
template <Terms Kind, int R, int K>
SplitSums WeighDiagonal(__m128i pairs) {
  static constexpr SplitWeights kWeights = DiagonalWeights(Kind, R, K);
  constexpr int kControl = _MM_SHUFFLE((3 + K) % 4, (2 + K) % 4, (1 + K) % 4, K);
  return MultiplyPairs(K == 0 ? pairs : _mm_shuffle_epi32(pairs, kControl), kWeights);
}

template <int R>
SplitSums TermsOfC2AndC6(__m128i differences) {
  return WeighDiagonal<Terms::kOfC2AndC6, R, 0>(differences) +
         WeighDiagonal<Terms::kOfC2AndC6, R, 1>(differences) +
         WeighDiagonal<Terms::kOfC2AndC6, R, 2>(differences) +
         WeighDiagonal<Terms::kOfC2AndC6, R, 3>(differences);
}

SplitSums operator-(SplitSums a, SplitSums b) {
  return {_mm_sub_epi32(a.high, b.high), _mm_sub_epi32(a.low, b.low)};
}

consteval int CoefficientSign(int r, int g) { return Reduce(r).sign * Reduce(r - g).sign; }

/// Both tie rules are symmetric about zero, so the signs may follow the rounding.
template <bool TiesAwayFromZero, int R>
__m128i RoundWithSigns(SplitSums sums) {
  return _mm_sign_epi32(Round<TiesAwayFromZero>(sums),
                        _mm_setr_epi32(CoefficientSign(R, 0), CoefficientSign(R, 1),
                                       CoefficientSign(R, 2), CoefficientSign(R, 3)));
}

template <bool TiesAwayFromZero>
void ComputeOddVectors(const FoldedBlock& block, __m128i* vectors) {
  // Each of these has eight samples, so 16 bits hold it.
  const __m128i sums = _mm_add_epi16(Diagonals<0>(block), Diagonals<2>(block));
  const __m128i differences = _mm_sub_epi16(Diagonals<0>(block), Diagonals<2>(block));

  // c(0) arises only for k = 0 and has no low part; c(4) arises only for k = 1 and k = 3.
  const SplitSums ofC0{_mm_madd_epi16(sums, _mm_set1_epi16(FixedCosine(0) >> kLowBits)), {}};
  const SplitSums ofC4 =
      WeighDiagonal<Terms::kOfC4, 0, 1>(sums) + WeighDiagonal<Terms::kOfC4, 0, 3>(sums);
  const SplitSums forEvenR = TermsOfC2AndC6<0>(differences);
  const SplitSums forOddR = TermsOfC2AndC6<1>(differences);
  vectors[0] = RoundWithSigns<TiesAwayFromZero, 0>(ofC0 + ofC4 + forEvenR);
  vectors[1] = RoundWithSigns<TiesAwayFromZero, 1>(ofC0 - ofC4 + forOddR);
  vectors[2] = RoundWithSigns<TiesAwayFromZero, 2>(ofC0 + ofC4 - forEvenR);
  vectors[3] = RoundWithSigns<TiesAwayFromZero, 3>(ofC0 - ofC4 - forOddR);
}

template <bool TiesAwayFromZero, bool Copy>
[[gnu::flatten]] void Transform(const uint16_t* lines, size_t pitch, uint16_t* copy,
                                int32_t* coefficients) {
  const FoldedBlock folded = FoldBlock<Copy>(lines, pitch, copy);
  __m128i vectors[16];
  ComputeOddVectors<TiesAwayFromZero>(folded, vectors + kFirstOddVector);
  ComputeVectors<TiesAwayFromZero, kFirstOddVector>(folded, vectors);
  StoreVectors(vectors, coefficients);
}

}  // namespace

void ForwardDctExactSsse3(const uint16_t* block, int32_t* coefficients, bool tiesAwayFromZero) {
  (tiesAwayFromZero ? Transform<true, false> : Transform<false, false>)(block, 8, nullptr,
                                                                        coefficients);
}

void ForwardDctExactLinesSsse3(const uint16_t* lines, size_t pitch, uint16_t* copy,
                               int32_t* coefficients, bool tiesAwayFromZero) {
  if (copy) {
    (tiesAwayFromZero ? Transform<true, true> : Transform<false, true>)(lines, pitch, copy,
                                                                        coefficients);
  } else {
    (tiesAwayFromZero ? Transform<true, false> : Transform<false, false>)(lines, pitch, nullptr,
                                                                          coefficients);
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
