// The residual kernel, for inclusion by one file for each instruction set.
//
// It multiplies by a reciprocal where it should divide, and is exact all the same. A quotient
// c / step that is not half-way between two whole numbers is at least 1 / (2 step) from that, while
// the two roundings move it by at most 2^-23 |c| / step, which is less for |c| < 2^22. So the
// nearest whole number is the right one, or at a tie as good. All else is whole numbers below 2^24:
// a lane adds at most 96 distances, each below 2^17. The DC's step is 1, so its distance is 0.
#pragma once

#include "ratecontrol/search/ResidualKernel.h"
#include "support/Vector.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// The two blocks that follow `pair` share a quantiser, whose steps serve both.
template <__m128 (*RoundToNearest)(__m128)>
__m128 PairResidual(const float* pair, const BlockQuantiser& quantiser) {
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 sums[2];
#pragma GCC unroll 8
  for (uint32_t i = 0; i < kResidualPositions; i += 4) {
    const __m128 reciprocal = _mm_load_ps(quantiser.reciprocal + i);
    const __m128 step = _mm_load_ps(quantiser.step + i);
    for (uint32_t block = 0; block < 2; ++block) {
      const __m128 value = _mm_load_ps(pair + block * kResidualPositions + i);
      const __m128 level = RoundToNearest(_mm_mul_ps(value, reciprocal));
      const __m128 distance = _mm_and_ps(_mm_sub_ps(_mm_mul_ps(level, step), value), magnitude);
      sums[block] = i == 0 ? distance : _mm_add_ps(sums[block], distance);
    }
  }
  return _mm_add_ps(sums[0], sums[1]);
}

/// A pair of blocks at a time for all codes that are still short of `giveUpAt`, so that the codes'
/// work overlaps.
template <__m128 (*RoundToNearest)(__m128)>
void Residuals(const float* coefficients, const MacroblockQuantiser* quantisers, uint32_t count,
               uint32_t giveUpAt, uint32_t* residuals) {
  __m128 lanes[kMaxResidualCodes];
  uint8_t open[kMaxResidualCodes];
  for (uint32_t k = 0; k < count; ++k) {
    lanes[k] = _mm_setzero_ps();
    open[k] = static_cast<uint8_t>(k);
    residuals[k] = 0;
  }
  const uint32_t blocks = quantisers[0].blocks;
  for (uint32_t b = 0, openCount = count; b < blocks && openCount > 0; b += 2) {
    const float* pair = coefficients + b * kResidualPositions;
    uint32_t stillOpen = 0;
    for (uint32_t i = 0; i < openCount; ++i) {
      const uint32_t k = open[i];
      lanes[k] = _mm_add_ps(lanes[k],
                            PairResidual<RoundToNearest>(pair, QuantiserOfBlock(quantisers[k], b)));
      residuals[k] = SumLanes32(_mm_cvttps_epi32(lanes[k]));
      open[stillOpen] = static_cast<uint8_t>(k);
      stillOpen += residuals[k] < giveUpAt;
    }
    openCount = stillOpen;
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
