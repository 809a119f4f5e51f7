#pragma once

#include <cstdint>

#include "bitstream/kernels/DctCodingKernels.h"

namespace quarn_ostel_zi4dov_encoder {

/// The scan positions of each block that the back search looks at: those below this.
inline constexpr uint32_t kResidualPositions = 32;

/// The most codes that one call of a ResidualKernel weighs.
inline constexpr uint32_t kMaxResidualCodes = 12;

/// Sums the distances of a macroblock's AC coefficients from the nearest multiples of their steps,
/// for each of `count` quantisers into `residuals`. `coefficients` holds kResidualPositions for
/// each block, 16-byte aligned. Once a sum has reached `giveUpAt`, the kernel may leave it
/// unfinished.
using ResidualKernel = void (*)(const float* coefficients, const MacroblockQuantiser* quantisers,
                                uint32_t count, uint32_t giveUpAt, uint32_t* residuals);

void ResidualsSse2(const float* coefficients, const MacroblockQuantiser* quantisers, uint32_t count,
                   uint32_t giveUpAt, uint32_t* residuals);
void ResidualsSse41(const float* coefficients, const MacroblockQuantiser* quantisers,
                    uint32_t count, uint32_t giveUpAt, uint32_t* residuals);

}  // namespace quarn_ostel_zi4dov_encoder
