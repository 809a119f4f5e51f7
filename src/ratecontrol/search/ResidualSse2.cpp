#include "ratecontrol/search/ResidualBody.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

__m128 RoundToNearest(__m128 values) { return _mm_cvtepi32_ps(_mm_cvtps_epi32(values)); }

}  // namespace

uint32_t ResidualSse2(const float* coefficients, const MacroblockQuantiser& quantiser,
                      uint32_t giveUpAt) {
  return Residual<RoundToNearest>(coefficients, quantiser, giveUpAt);
}

}  // namespace quarn_ostel_zi4dov_encoder
