/*
 * Computes all 16 coefficient vectors with the shared SSE2 templates, choosing the tie rule once
 * per block.
 */
#include "transform/kernels/DctKernels.h"
#include "transform/kernels/ExactDct.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

template <bool TiesAwayFromZero>
[[gnu::flatten]] void Transform(const uint16_t* block, int32_t* coefficients) {
  __m128i vectors[16];
  ComputeVectors<TiesAwayFromZero, 16>(FoldBlock(block, 8), vectors);
  StoreVectors(vectors, coefficients);
}

}  // namespace

void ForwardDctExactSse2(const uint16_t* block, int32_t* coefficients, bool tiesAwayFromZero) {
  (tiesAwayFromZero ? Transform<true> : Transform<false>)(block, coefficients);
}

}  // namespace quarn_ostel_zi4dov_encoder
