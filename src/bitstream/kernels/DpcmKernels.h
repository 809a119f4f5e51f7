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

/// The codes of the residuals in groups of eight, each right-aligned in its length of bits. The
/// eight, and each four of them, are whole only where their length is at most 56.
struct alignas(16) RiceGroups {
  struct alignas(16) Eight {
    uint64_t fours[2];
    uint64_t fourLengths[2];
    uint64_t value;  ///< Then `length`, for one 16-byte store.
    uint64_t length;
  };
  Eight eights[32];
};

/// One form of the kernels. All forms give the same results.
struct DpcmKernels {
  /// The code numbers of the prediction residuals, in scan order. The reverse scan is the forward
  /// scan of the region turned through 180 degrees.
  void (*mapResiduals)(const DpcmRegion& region, bool reverse, uint16_t* residuals);
  /// The bits of their Rice codes.
  uint32_t (*countRiceBits)(const DpcmRegion& region, const uint16_t* residuals,
                            uint32_t parameter);
  /// The codes themselves, grouped for writing: each as many zeros as the quotient, a one, and
  /// the remainder. Groups with an escape, or with a code longer than 14 bits, are marked as too
  /// long.
  void (*packRiceCodes)(const DpcmRegion& region, const uint16_t* residuals, uint32_t parameter,
                        RiceGroups& groups);
};

extern const DpcmKernels kDpcmSse2;
extern const DpcmKernels kDpcmSsse3;

}  // namespace quarn_ostel_zi4dov_encoder
