// DPCM prediction and Rice code lengths, in vector code. All arrays are 16-byte aligned.
#pragma once

#include <cstdint>

namespace quarn_ostel_zi4dov_encoder {

/// From this quotient on, a residual is sent in full after as many zeros and a one.
inline constexpr uint32_t kRiceEscapeQuotient = 11;

/// One component of a macroblock.
struct DpcmRegion {
  const uint16_t* samples;
  uint32_t width;  ///< 8 or 16.
  uint32_t count;  ///< 64, 128 or 256.
  uint32_t mean;
  uint32_t bitDepth;  ///< At most 14, for the sum of two samples to fit a signed 16-bit lane.
};

/// A code is `value`, right-aligned in `length` bits.
struct alignas(16) RiceCodes {
  uint16_t value[256];
  uint16_t length[256];
};

/// One form of the kernels. All forms give the same results.
struct DpcmKernels {
  /// The code numbers of the prediction residuals, in scan order. The reverse scan is the forward
  /// scan of the region turned through 180 degrees.
  void (*mapResiduals)(const DpcmRegion& region, bool reverse, uint16_t* residuals);
  /// The bits of their Rice codes.
  uint32_t (*countRiceBits)(const DpcmRegion& region, const uint16_t* residuals,
                            uint32_t parameter);
  /// The codes themselves: as many zeros as the quotient, a one, and the remainder.
  void (*makeRiceCodes)(const DpcmRegion& region, const uint16_t* residuals, uint32_t parameter,
                        RiceCodes& codes);
};

extern const DpcmKernels kDpcmSse2;
extern const DpcmKernels kDpcmSsse3;

}  // namespace quarn_ostel_zi4dov_encoder
