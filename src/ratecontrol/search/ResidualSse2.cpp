/*
 * Instantiates the shared Residuals template with rounding that SSE2 can do.
 */
#include "ratecontrol/search/ResidualBody.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

// Rounds by MXCSR, by default 2.5 to 2; values must fit int32_t.
__m128 RoundToNearest(__m128 values) { return _mm_cvtepi32_ps(_mm_cvtps_epi32(values)); }

}  // namespace

void ResidualsSse2(const float* coefficients, const MacroblockQuantiser* quantisers, uint32_t count,
                   uint32_t giveUpAt, uint32_t* residuals) {
  Residuals<RoundToNearest>(coefficients, quantisers, count, giveUpAt, residuals);
}

}  // namespace quarn_ostel_zi4dov_encoder
