/*
 * Instantiates the shared Residuals template with SSE4.1 rounding, which the processor must
 * support.
 */
#include <smmintrin.h>

#include "ratecontrol/search/ResidualBody.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

__m128 RoundToNearest(__m128 values) {
  // Halves go to even whatever MXCSR says: 2.5 gives 2, 3.5 gives 4.
  return _mm_round_ps(values, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

}  // namespace

void ResidualsSse41(const float* coefficients, const MacroblockQuantiser* quantisers,
                    uint32_t count, uint32_t giveUpAt, uint32_t* residuals) {
  Residuals<RoundToNearest>(coefficients, quantisers, count, giveUpAt, residuals);
}

}  // namespace quarn_ostel_zi4dov_encoder
