#pragma once

#include <cstddef>
#include <cstdint>

// The single-precision operations that the floating-point DCT is made of. Every pointer is 16-byte
// aligned and every length a multiple of 8. Any number of threads may call them at once.

namespace quarn_ostel_zi4dov_encoder {

/// Where a kit chooses its code for the processor. This one has only SSE2 code and no choice.
void InitialiseFloatDctKit();

void ConvertInt16ToFloat(const int16_t* source, float* destination, size_t length);

/// The orthonormal DCT-II of a row-major block, with vertical frequency v and horizontal frequency
/// u at 8v + u. For 16-bit integers the first result is exact, and a flat block has no other.
void ForwardDct8x8(const float* source, float* destination);

/// Multiplies by `scale`, takes the nearest integer, halves away from zero, and saturates.
void ConvertFloatToInt32(const float* source, int32_t* destination, size_t length, float scale);

}  // namespace quarn_ostel_zi4dov_encoder
