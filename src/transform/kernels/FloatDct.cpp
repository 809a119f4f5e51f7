/*
 * Turns a block of 64 samples into DCT coefficients by way of floating-point buffers and stores
 * them in zig-zag order.
 */
#include <emmintrin.h>

#include "support/platform/FloatDctKit.h"
#include "transform/kernels/DctKernels.h"
#include "transform/kernels/ZigZagStore.h"

namespace quarn_ostel_zi4dov_encoder {

[[gnu::flatten]] void ForwardDctFloat(const uint16_t* block, int32_t* coefficients) {
  alignas(16) float samples[64];
  alignas(16) float frequencies[64];
  alignas(16) int32_t raster[64];
  ConvertInt16ToFloat(reinterpret_cast<const int16_t*>(block), samples, 64);
  ForwardDct8x8(samples, frequencies);
  ConvertFloatToInt32(frequencies, raster, 64, 128.0F);
  StoreZigZag<RasterOrder()>(reinterpret_cast<const __m128i*>(raster), coefficients);
  // Leaves the first coefficient 16 times smaller, rounded down, while the other 63 keep their
  // scale.
  coefficients[0] >>= 4;
}

}  // namespace quarn_ostel_zi4dov_encoder
