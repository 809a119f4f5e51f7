#pragma once

#include <cstddef>
#include <cstdint>

// The forward DCTs of one 8x8 block of samples 0 to 4095. Each writes 64 coefficients in zig-zag
// order: first the sum of the samples, then 128 times the orthonormal DCT-II, as closely as its
// arithmetic allows. Every pointer is 16-byte aligned. A `block` holds the sample of line y and
// column x at 8y + x, a `columnMajorBlock` at 8x + y.

namespace quarn_ostel_zi4dov_encoder {

/// The bit-exact DCT: each coefficient is an exact sum of samples times `DctWeight`, rounded once
/// to a multiple of 16. Ties go to the even multiple unless `tiesAwayFromZero` is set.
void ForwardDctExactSse2(const uint16_t* block, int32_t* coefficients, bool tiesAwayFromZero);

/// Gives the results of `ForwardDctExactSse2` on a processor that has SSSE3.
void ForwardDctExactSsse3(const uint16_t* block, int32_t* coefficients, bool tiesAwayFromZero);

/// The same for a block whose line y begins at `lines + y * pitch`, where `pitch` is a multiple of
/// 8. Unless `copy` is null, it also writes the block there, as the lines are read.
void ForwardDctExactLinesSsse3(const uint16_t* lines, size_t pitch, uint16_t* copy,
                               int32_t* coefficients, bool tiesAwayFromZero);

/// A separable fixed-point DCT whose products round down. The first coefficient is exact.
void ForwardDctFast32(const int32_t* columnMajorBlock, int32_t* coefficients);

/// Makes the input of `ForwardDctFast32`.
void WidenTransposed(const uint16_t* block, int32_t* columnMajorBlock);

/// The coarser sibling of `ForwardDctFast32`, in 16 bits throughout. It takes halved samples, gives
/// coefficients on the scale of the whole ones, and leaves its first pass's results in the block.
void ForwardDctFast16(int16_t* columnMajorBlock, int32_t* coefficients);

/// Makes the input of `ForwardDctFast16`.
void HalveTransposed(const uint16_t* block, int16_t* columnMajorBlock);

/// The DCT in single precision. Its coefficients are any integers, not only multiples of 16.
void ForwardDctFloat(const uint16_t* block, int32_t* coefficients);

}  // namespace quarn_ostel_zi4dov_encoder
