#include <smmintrin.h>

#include "ratecontrol/search/ResidualBody.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

__m128 RoundToNearest(__m128 values) {
  return _mm_round_ps(values, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

}  // namespace

uint32_t ResidualSse41(const float* coefficients, const MacroblockQuantiser& quantiser,
                       uint32_t giveUpAt) {
  return Residual<RoundToNearest>(coefficients, quantiser, giveUpAt);
}

}  // namespace quarn_ostel_zi4dov_encoder
