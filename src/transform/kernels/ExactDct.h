#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "transform/kernels/DctWeights.h"
#include "transform/kernels/ZigZagStore.h"

// What the two forms of the bit-exact DCT have in common. The weights are not separable, so there
// is no pass over lines and then over columns. Instead the block is folded along the symmetries of
// the DCT as far as 16 bits allow, and a coefficient is the sum of 4, 8 or 16 folded values times
// their weights.

namespace quarn_ostel_zi4dov_encoder {
// Internal linkage: files compiled for different instruction sets each need their own copy.
namespace {

// A weight has 19 bits and a sum 37, so both are held as 2^13 high + low. The folded values of a
// coefficient have magnitudes that add up to at most 2^17, or 3 * 2^16 in the rotations below:
// sums of low parts stay below 2^31. `high` counts sixteenths of the rounded sum, which is the
// scale of the output.
constexpr int kLowBits = kDctWeightFractionBits - 4;

/// Two weights for each of four sums.
struct SplitWeights {
  alignas(16) int16_t high[8];
  alignas(16) int16_t low[8];

  consteval void Set(int index, int32_t weight) {
    high[index] = static_cast<int16_t>(weight >> kLowBits);
    low[index] = static_cast<int16_t>(weight & ((1 << kLowBits) - 1));
  }
};

/// Four exact sums.
struct SplitSums {
  __m128i high;
  __m128i low;
};

inline SplitSums operator+(SplitSums a, SplitSums b) {
  return {_mm_add_epi32(a.high, b.high), _mm_add_epi32(a.low, b.low)};
}

inline __m128i Load(const void* source) {
  return _mm_load_si128(static_cast<const __m128i*>(source));
}

inline SplitSums MultiplyPairs(__m128i pairs, const SplitWeights& weights) {
  return {_mm_madd_epi16(pairs, Load(weights.high)), _mm_madd_epi16(pairs, Load(weights.low))};
}

/// 16 times the integer nearest to sum / 2^17.
template <bool TiesAwayFromZero>
inline __m128i Round(SplitSums sums) {
  const __m128i sixteenths = _mm_add_epi32(sums.high, _mm_srai_epi32(sums.low, kLowBits));
  const __m128i remainder = _mm_slli_epi32(sums.low, 32 - kLowBits);
  const __m128i tieGoesUp = TiesAwayFromZero ? _mm_cmpgt_epi32(sixteenths, _mm_set1_epi32(-1))
                                             : _mm_and_si128(sixteenths, _mm_set1_epi32(16));
  // Eight sixteenths round up unless nothing remains and a tie goes down; then the bias is only 7.
  // One comparison tests both: the low bits of `remainder` are clear, so it equals `tieGoesUp` only
  // when both are zero.
  const __m128i bias = _mm_add_epi32(_mm_set1_epi32(8), _mm_cmpeq_epi32(remainder, tieGoesUp));
  return _mm_and_si128(_mm_add_epi32(sixteenths, bias), _mm_set1_epi32(-16));
}

/// Two lines folded for each class of horizontal frequency. The 32-bit lane x holds a value of each
/// line that takes the weight of column x. For even frequencies lanes 0 and 1 are all that is
/// needed, and so are lanes 2 and 3.
struct FoldedLines {
  __m128i for0And4;
  __m128i for2And6;
  __m128i forOdd;
};

/// The block folded for each class of vertical frequency. Each pair of lines takes the weights of
/// lines 0 and 1, except the last, which takes those of lines 2 and 3.
///
/// A frequency of 0 or 4 weighs each of its folded lines (or columns) by +1 or -1 times the weights
/// of line 0, exactly: c(a - 4(2y + 1)) + c(a + 4(2y + 1)) is c(a - 4) + c(a + 4) for y = 0 and 3
/// and its negative for y = 1 and 2. So where the other frequency is odd, the two folded lines (or
/// columns) are added or subtracted before they are weighed, which halves the multiplications. The
/// results hold 16 samples, 8 added and 8 subtracted, and so fit 16 bits.
///
/// Where one frequency is 2 or 6 and the other odd, the two folded lines (or columns) come as they
/// are, for the rotations of `WeighRotation`.
struct FoldedBlock {
  FoldedLines for0And4;
  FoldedLines for2And6;
  FoldedLines forOdd[2];
  /// Odd horizontal frequencies: columns 0 to 3 for vertical frequency 0, then for 4.
  __m128i oddColumnsOf0And4;
  /// Odd vertical frequencies: lines 0 to 3 for horizontal frequency 0, then for 4.
  __m128i oddLinesOf0And4;
  /// Odd horizontal frequencies: columns 0 to 3 of the first line for 2 and 6, then of the second.
  __m128i oddColumnsOf2And6;
  /// Odd vertical frequencies: lines 0 to 3 of the first column for 2 and 6, then of the second.
  __m128i oddLinesOf2And6;
};

/// A folded value has up to 16 samples. Where eight are subtracted it is within 8 * 4095 of zero.
/// Where all are added, for the coefficients with both frequencies 0 or 4, this is taken off it.
constexpr int kCentre = 16 * 2048;

inline FoldedLines FoldLines(__m128i first, __m128i second) {
  constexpr int kMirror = _MM_SHUFFLE(0, 1, 2, 3);
  const __m128i left = _mm_unpacklo_epi16(first, second);
  const __m128i right = _mm_shuffle_epi32(_mm_unpackhi_epi16(first, second), kMirror);
  const __m128i even = _mm_add_epi16(left, right);
  const __m128i mirrored = _mm_shuffle_epi32(even, kMirror);
  return {_mm_add_epi16(even, mirrored), _mm_sub_epi16(even, mirrored), _mm_sub_epi16(left, right)};
}

/// The differences of columns x and 7 - x of two lines, for x from 0 to 3.
inline __m128i OddColumns(__m128i first, __m128i second) {
  const __m128i left = _mm_unpacklo_epi64(first, second);
  const __m128i right = _mm_unpackhi_epi64(first, second);
  constexpr int kMirror = _MM_SHUFFLE(0, 1, 2, 3);
  return _mm_sub_epi16(left, _mm_shufflehi_epi16(_mm_shufflelo_epi16(right, kMirror), kMirror));
}

/// From the `for0And4` of the two pairs of odd lines, whose lanes 0 and 1 hold the sums over
/// columns 0, 3, 4, 7 and over columns 1, 2, 5, 6, the sums of lines 0 to 3 over all columns and
/// then those with the signs of horizontal frequency 4.
inline __m128i OddLinesOf0And4(__m128i upperPairs, __m128i lowerPairs) {
  const __m128i byColumn = _mm_unpacklo_epi32(upperPairs, lowerPairs);
  const __m128i swapped = _mm_shuffle_epi32(byColumn, _MM_SHUFFLE(1, 0, 3, 2));
  return _mm_unpacklo_epi64(_mm_add_epi16(byColumn, swapped), _mm_sub_epi16(byColumn, swapped));
}

/// Folds the block whose line y begins at `lines + y * pitch`. With `Copy`, it also writes the
/// block to `copy`, eight samples a line, as it reads it.
template <bool Copy = false>
inline FoldedBlock FoldBlock(const uint16_t* lines, size_t pitch, uint16_t* copy = nullptr) {
  __m128i line[8];
  for (int y = 0; y < 8; ++y) line[y] = Load(lines + y * pitch);
  if constexpr (Copy) {
    for (int y = 0; y < 8; ++y) _mm_store_si128(reinterpret_cast<__m128i*>(copy + 8 * y), line[y]);
  }
  __m128i even[4];
  __m128i odd[4];
  for (int y = 0; y < 4; ++y) {
    const __m128i upper = line[y];
    const __m128i lower = line[7 - y];
    even[y] = _mm_add_epi16(upper, lower);
    odd[y] = _mm_sub_epi16(upper, lower);
  }
  const __m128i first = _mm_add_epi16(even[0], even[3]);
  const __m128i second = _mm_add_epi16(even[1], even[2]);
  const __m128i firstOf2And6 = _mm_sub_epi16(even[0], even[3]);
  const __m128i secondOf2And6 = _mm_sub_epi16(even[1], even[2]);
  FoldedBlock folded{FoldLines(first, second),
                     FoldLines(firstOf2And6, secondOf2And6),
                     {FoldLines(odd[0], odd[1]), FoldLines(odd[2], odd[3])},
                     OddColumns(_mm_add_epi16(first, second), _mm_sub_epi16(first, second)),
                     {},
                     OddColumns(firstOf2And6, secondOf2And6),
                     {}};
  folded.oddLinesOf0And4 = OddLinesOf0And4(folded.forOdd[0].for0And4, folded.forOdd[1].for0And4);
  folded.oddLinesOf2And6 = _mm_unpacklo_epi32(folded.forOdd[0].for2And6, folded.forOdd[1].for2And6);
  folded.for0And4.for0And4 = _mm_add_epi16(folded.for0And4.for0And4, _mm_set1_epi16(-kCentre));
  return folded;
}

// clang-format off
/// The coefficients of each vector, in octal so that the digits are v and u. The four of a vector
/// share their folded values; in vectors 2, 3, 8 and 9 lanes 0 and 1 take the sums of the folded
/// lines (or columns) and lanes 2 and 3 their differences. The order of the last 16 is the one that
/// the SSSE3 form arrives at.
constexpr CoefficientOrder kExactOrder = {{
    000, 004, 040, 044,   002, 006, 042, 046,   001, 003, 041, 043,   005, 007, 045, 047,
    020, 024, 060, 064,   022, 026, 062, 066,   021, 023, 025, 027,   061, 063, 065, 067,
    010, 030, 014, 034,   050, 070, 054, 074,   012, 032, 052, 072,   016, 036, 056, 076,
    011, 015, 017, 013,   033, 031, 035, 037,   077, 073, 071, 075,   055, 057, 053, 051}};
// clang-format on

consteval SplitWeights ColumnWeights(int vector, int firstLine, int swap) {
  SplitWeights weights{};
  for (int i = 0; i < 8; ++i) {
    const int coefficient = kExactOrder.rasterIndex[4 * vector + i / 2];
    weights.Set(i, DctWeight(coefficient / 8, coefficient % 8, firstLine + i % 2, (i / 2) ^ swap));
  }
  return weights;
}

/// Gives the coefficient in lane i of a vector its terms from column i ^ Swap of two lines.
template <int Vector, int FirstLine, int Swap>
inline SplitSums WeighColumn(__m128i pairs) {
  static constexpr SplitWeights kWeights = ColumnWeights(Vector, FirstLine, Swap);
  constexpr int kControl = _MM_SHUFFLE(3 ^ Swap, 2 ^ Swap, 1 ^ Swap, 0 ^ Swap);
  return MultiplyPairs(Swap == 0 ? pairs : _mm_shuffle_epi32(pairs, kControl), kWeights);
}

template <int Vector, int FirstLine>
inline SplitSums WeighLines(const FoldedLines& lines) {
  constexpr int kU = kExactOrder.rasterIndex[4 * Vector] % 8;
  const __m128i pairs = kU % 2 != 0 ? lines.forOdd : kU % 4 != 0 ? lines.for2And6 : lines.for0And4;
  const SplitSums sums =
      WeighColumn<Vector, FirstLine, 0>(pairs) + WeighColumn<Vector, FirstLine, 1>(pairs);
  if constexpr (kU % 2 == 0) return sums;
  return sums + WeighColumn<Vector, FirstLine, 2>(pairs) + WeighColumn<Vector, FirstLine, 3>(pairs);
}

/// Whether a vector is one of those that `oddColumnsOf0And4` and `oddLinesOf0And4` serve.
consteval bool IsOfSumsAndDifferences(int vector) {
  const int v = kExactOrder.rasterIndex[4 * vector] / 8,
            u = kExactOrder.rasterIndex[4 * vector] % 8;
  return (v % 4 == 0 && u % 2 != 0) || (u % 4 == 0 && v % 2 != 0);
}

/// Lane i of a vector of sums and differences takes the values of lane i ^ Swap: lanes 0 and 1
/// hold the values of lines (or columns) 0 to 3 of the sums, lanes 2 and 3 those of the
/// differences.
consteval SplitWeights SumAndDifferenceWeights(int vector, int swap) {
  SplitWeights weights{};
  for (int i = 0; i < 8; ++i) {
    const int coefficient = kExactOrder.rasterIndex[4 * vector + i / 2];
    const int v = coefficient / 8, u = coefficient % 8;
    const int position = 2 * ((i / 2 ^ swap) % 2) + i % 2;
    weights.Set(i, v % 2 == 0 ? DctWeight(v, u, 0, position) : DctWeight(v, u, position, 0));
  }
  return weights;
}

template <int Vector, int Swap>
inline SplitSums WeighSumsAndDifferences(__m128i pairs) {
  static constexpr SplitWeights kWeights = SumAndDifferenceWeights(Vector, Swap);
  constexpr int kControl = _MM_SHUFFLE(3 ^ Swap, 2 ^ Swap, 1 ^ Swap, 0 ^ Swap);
  return MultiplyPairs(Swap == 0 ? pairs : _mm_shuffle_epi32(pairs, kControl), kWeights);
}

/// Whether a vector is one of those that `oddColumnsOf2And6` and `oddLinesOf2And6` serve.
consteval bool IsOfRotation(int vector) {
  const int v = kExactOrder.rasterIndex[4 * vector] / 8,
            u = kExactOrder.rasterIndex[4 * vector] % 8;
  return (v % 4 == 2 && u % 2 != 0) || (u % 4 == 2 && v % 2 != 0);
}

/// Whether the even frequency of a vector of rotations is 2, not 6.
consteval bool OfTwo(int vector) {
  const int v = kExactOrder.rasterIndex[4 * vector] / 8,
            u = kExactOrder.rasterIndex[4 * vector] % 8;
  return v == 2 || u == 2;
}

/// The weight of a coefficient for value `position` of the first or second folded line (or
/// column).
consteval int32_t RotationWeight(int coefficient, int line, int position) {
  const int v = coefficient / 8, u = coefficient % 8;
  return v % 2 == 0 ? DctWeight(v, u, line, position) : DctWeight(v, u, position, line);
}

/// The values P of the first folded line, Q of the second and their sums S.
enum class Operand { kP, kQ, kS };

/// A coefficient is the sum of A P + B Q over four positions, which is B S + (A - B) P and also
/// A S + (B - A) Q. With frequency 2 in place of 6 the weights A and B of one coefficient are B and
/// -A of the other, so the pair takes B S once and multiplies three times where it did four.
consteval SplitWeights RotationWeights(int vector, Operand operand, int swap) {
  const bool ofTwo = OfTwo(vector);
  const bool ofSix = !ofTwo;
  SplitWeights weights{};
  for (int i = 0; i < 8; ++i) {
    const int coefficient = kExactOrder.rasterIndex[4 * vector + i / 2];
    const int position = 2 * ((i / 2 ^ swap) % 2) + i % 2;
    const int32_t a = RotationWeight(coefficient, 0, position);
    const int32_t b = RotationWeight(coefficient, 1, position);
    if (ofSix) {
      const int partner = kExactOrder.rasterIndex[4 * (vector - 1) + i / 2];
      if (a != RotationWeight(partner, 1, position) || b != -RotationWeight(partner, 0, position)) {
        throw "the vector before is not the partner of this one";
      }
    }
    if (operand == Operand::kS) {
      if (!ofTwo) throw "the shared terms are those of frequency 2";
      weights.Set(i, b);
    } else {
      weights.Set(i, operand == Operand::kP ? a - b : b - a);
    }
  }
  return weights;
}

/// Lane i of a vector takes positions 2 ((i ^ Swap) % 2) and the next from the values of `Of`,
/// which `values` holds as P then Q, or as S twice.
template <int Vector, Operand Of, int Swap>
inline SplitSums WeighRotationOperand(__m128i values) {
  static constexpr SplitWeights kWeights = RotationWeights(Vector, Of, Swap);
  constexpr int kBase = Of == Operand::kQ ? 2 : 0;
  constexpr int kControl = _MM_SHUFFLE(kBase + (3 ^ Swap) % 2, kBase + (2 ^ Swap) % 2,
                                       kBase + (1 ^ Swap) % 2, kBase + (0 ^ Swap) % 2);
  return MultiplyPairs(_mm_shuffle_epi32(values, kControl), kWeights);
}

template <int Vector>
inline SplitSums WeighRotation(__m128i values) {
  constexpr bool kOfTwo = OfTwo(Vector);
  constexpr int kTwo = kOfTwo ? Vector : Vector - 1;
  const __m128i sums = _mm_add_epi16(values, _mm_shuffle_epi32(values, _MM_SHUFFLE(1, 0, 3, 2)));
  const SplitSums shared = WeighRotationOperand<kTwo, Operand::kS, 0>(sums) +
                           WeighRotationOperand<kTwo, Operand::kS, 1>(sums);
  constexpr Operand kOwn = kOfTwo ? Operand::kP : Operand::kQ;
  return shared + WeighRotationOperand<Vector, kOwn, 0>(values) +
         WeighRotationOperand<Vector, kOwn, 1>(values);
}

template <int Vector>
inline SplitSums WeighBlock(const FoldedBlock& block) {
  constexpr int kV = kExactOrder.rasterIndex[4 * Vector] / 8;
  if constexpr (IsOfRotation(Vector)) {
    return WeighRotation<Vector>(kV % 2 == 0 ? block.oddColumnsOf2And6 : block.oddLinesOf2And6);
  } else if constexpr (IsOfSumsAndDifferences(Vector)) {
    const __m128i pairs = kV % 2 == 0 ? block.oddColumnsOf0And4 : block.oddLinesOf0And4;
    return WeighSumsAndDifferences<Vector, 0>(pairs) + WeighSumsAndDifferences<Vector, 1>(pairs);
  } else if constexpr (kV % 2 == 0) {
    return WeighLines<Vector, 0>(kV % 4 != 0 ? block.for2And6 : block.for0And4);
  } else {
    return WeighLines<Vector, 0>(block.forOdd[0]) + WeighLines<Vector, 2>(block.forOdd[1]);
  }
}

/// Whether all weights of a vector's coefficients are multiples of 2^17. Their low parts are then
/// zero, and the sums of the high parts are the rounded results already.
consteval bool HasWholeWeights(int vector) {
  for (int lane = 0; lane < 4; ++lane) {
    const int coefficient = kExactOrder.rasterIndex[4 * vector + lane];
    for (int sample = 0; sample < 64; ++sample) {
      const int32_t weight = DctWeight(coefficient / 8, coefficient % 8, sample / 8, sample % 8);
      if (weight % (1 << kDctWeightFractionBits) != 0) return false;
    }
  }
  return true;
}

/// Computes the first `Count` vectors of `kExactOrder`.
template <bool TiesAwayFromZero, int Count>
inline void ComputeVectors(const FoldedBlock& block, __m128i* vectors) {
  if constexpr (Count > 1) ComputeVectors<TiesAwayFromZero, Count - 1>(block, vectors);
  const SplitSums sums = WeighBlock<Count - 1>(block);
  if constexpr (HasWholeWeights(Count - 1)) {
    vectors[Count - 1] = sums.high;
  } else {
    vectors[Count - 1] = Round<TiesAwayFromZero>(sums);
  }
}

inline void StoreVectors(const __m128i* vectors, int32_t* coefficients) {
  StoreZigZag<kExactOrder>(vectors, coefficients);
  // Centring its four folded values changed only this coefficient: the others' weights cancel.
  coefficients[0] = (coefficients[0] >> 4) + 4 * kCentre;
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
