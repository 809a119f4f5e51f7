// Measures over gathered samples (0 to 4095, 16-byte aligned), in SSE2.
#pragma once

#include <cstdint>

namespace quarn_ostel_zi4dov_encoder {

/// The sum of `count` samples; `count` is a multiple of 64.
uint32_t SumSamples(const uint16_t* samples, uint32_t count);

/// The mean distance of a block's 64 samples from their mean, both means rounded down.
uint32_t MeanAbsoluteDeviation(const uint16_t* block);

/// For each line of a block, sums of absolute differences, each still spread over four lanes.
struct alignas(16) LineDifferences {
  uint32_t horizontal[8][4];  ///< Between the neighbours within the line.
  uint32_t vertical[8][4];    ///< Between the line and the one above it.
};

/// Adds the differences within the first `lines` lines of a block.
void AddLineDifferences(const uint16_t* block, uint32_t lines, LineDifferences& sums);

/// Counts the places at which the samples of three blocks all lie within their inclusive bounds.
uint32_t CountSamplesInBox(const uint16_t* const blocks[3], const uint16_t low[3],
                           const uint16_t high[3]);

}  // namespace quarn_ostel_zi4dov_encoder
