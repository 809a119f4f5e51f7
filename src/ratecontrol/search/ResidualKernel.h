#pragma once

#include <cstdint>

#include "bitstream/kernels/DctCodingKernels.h"

namespace quarn_ostel_zi4dov_encoder {

/// The scan positions of each block that the back search looks at: those below this.
inline constexpr uint32_t kResidualPositions = 32;

/// Sums the distances of a macroblock's AC coefficients from the nearest multiples of their steps.
/// `coefficients` holds kResidualPositions for each block, 16-byte aligned. Once the sum has
/// reached `giveUpAt`, the kernel may return it unfinished.
using ResidualKernel = uint32_t (*)(const float* coefficients, const MacroblockQuantiser& quantiser,
                                    uint32_t giveUpAt);

uint32_t ResidualSse2(const float* coefficients, const MacroblockQuantiser& quantiser,
                      uint32_t giveUpAt);
uint32_t ResidualSse41(const float* coefficients, const MacroblockQuantiser& quantiser,
                       uint32_t giveUpAt);

}  // namespace quarn_ostel_zi4dov_encoder
