#pragma once

#include <array>
#include <cstdint>

namespace quarn_ostel_zi4dov_encoder {

inline constexpr uint32_t kMinQuantiserCode = 1;
inline constexpr uint32_t kMaxQuantiserCode = 31;

/// The quantiser_scale of each quantiser_scale_code when q_scale_type is 1. Entry 0 is not used.
inline constexpr std::array<uint8_t, 32> NonLinearQuantiserScale = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22,
    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

/// The quantiser_scale of a code of at most kMaxQuantiserCode.
constexpr uint32_t QuantiserScale(uint32_t code, bool nonLinear) {
  return nonLinear ? NonLinearQuantiserScale[code] : 2 * code;
}

/// The finest code whose scale is at least `scale`, or the coarsest of all.
constexpr uint32_t SmallestCodeReaching(uint32_t scale, bool nonLinear) {
  uint32_t code = kMinQuantiserCode;
  while (code < kMaxQuantiserCode && QuantiserScale(code, nonLinear) < scale) ++code;
  return code;
}

/// The finest scale that a rate control uses at a dct_precision; it gives the same steps at each.
constexpr uint32_t MinimumScale(uint32_t dctPrecision) { return 1u << dctPrecision; }

}  // namespace quarn_ostel_zi4dov_encoder
