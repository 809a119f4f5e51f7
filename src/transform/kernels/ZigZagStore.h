#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "records/IntraMatrix.h"

namespace quarn_ostel_zi4dov_encoder {
// Internal linkage: files compiled for different instruction sets each need their own copy.
namespace {

/// Says which coefficient, as 8v + u, each of the 64 lanes of 16 vectors holds.
struct CoefficientOrder {
  int rasterIndex[64];
};

consteval CoefficientOrder RasterOrder() {
  CoefficientOrder order{};
  for (int lane = 0; lane < 64; ++lane) order.rasterIndex[lane] = lane;
  return order;
}

consteval int LaneOfScanPosition(const CoefficientOrder& order, int position) {
  int lane = 0;
  while (order.rasterIndex[lane] != kZigZagScan[position]) ++lane;
  return lane;
}

/// Lanes A and B of `low`, then lanes C and D of `high`, all counted modulo 4.
template <int A, int B, int C, int D>
inline __m128i Shuffle(__m128i low, __m128i high) {
  constexpr int kControl = _MM_SHUFFLE(D % 4, C % 4, B % 4, A % 4);
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), kControl));
}

/// Any four of the 64 lanes. A pair that lies in one vector saves a shuffle.
template <int A, int B, int C, int D>
inline __m128i PickLanes(const __m128i* vectors) {
  constexpr bool kLowIsSplit = A / 4 != B / 4;
  constexpr bool kHighIsSplit = C / 4 != D / 4;
  const __m128i low =
      kLowIsSplit ? Shuffle<A, A, B, B>(vectors[A / 4], vectors[B / 4]) : vectors[A / 4];
  const __m128i high =
      kHighIsSplit ? Shuffle<C, C, D, D>(vectors[C / 4], vectors[D / 4]) : vectors[C / 4];
  return Shuffle < kLowIsSplit ? 0 : A, kLowIsSplit ? 2 : B, kHighIsSplit ? 0 : C,
         kHighIsSplit ? 2 : D > (low, high);
}

/// Stores 16 vectors of coefficients, which are in the given order, in zig-zag order.
template <CoefficientOrder Order, int Position = 0>
inline void StoreZigZag(const __m128i* vectors, int32_t* coefficients) {
  if constexpr (Position < 64) {
    _mm_store_si128(
        reinterpret_cast<__m128i*>(coefficients + Position),
        PickLanes<LaneOfScanPosition(Order, Position), LaneOfScanPosition(Order, Position + 1),
                  LaneOfScanPosition(Order, Position + 2), LaneOfScanPosition(Order, Position + 3)>(
            vectors));
    StoreZigZag<Order, Position + 4>(vectors, coefficients);
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
