// The quantiser and the AC bit count, in vector code. All arrays are 16-byte aligned.
#pragma once

#include <cstdint>

namespace quarn_ostel_zi4dov_encoder {

/// The *class* of a level is the bit length of its magnitude: 0 for zero, 1 to 8 for the levels
/// that have a symbol, and kEscapeClass for all above.
inline constexpr uint32_t kEscapeClass = 9;

/// The quantiser of one code for one matrix. A level is coefficient / step, divided in single
/// precision, moved away from zero by `rounding` and truncated. The DC's step is 1.
struct alignas(16) BlockQuantiser {
  float step[64];
  float reciprocal[64];
  float rounding;
};

/// Which quantiser serves which block of a macroblock.
struct MacroblockQuantiser {
  const BlockQuantiser* luma;
  const BlockQuantiser* chroma;
  uint32_t lumaBlocks;
  uint32_t blocks;
};

struct alignas(16) QuantisedBlock {
  int32_t level[64];
  uint8_t levelClass[64];
  uint64_t nonZero;  ///< Bit i is set if level i is.
};

/// The bits that a scan position costs, by what precedes it (the row) and what it holds (the
/// column). A run of zeros is charged at its first zero, the level that ends it in kAfterZeroRow.
struct AcLengthTable {
  // Rows 1 to 9: after a level of that class.
  static constexpr uint32_t kAfterRunAndOneRow = 0;
  static constexpr uint32_t kAfterDcRow = 10;
  static constexpr uint32_t kAfterZeroRow =
      11;  ///< Cut short at 256 entries, since runs cost 0 here.

  // Columns 1 to 9: a level of that class.
  static constexpr uint32_t kEndOfBlockColumn = 0;  ///< A zero with only zeros after it.
  /// Plus twice the bit length of the run, plus 1 if a level of class 1 ends it.
  static constexpr uint32_t kRunColumnBase = 8;
  static constexpr uint32_t kColumns = 22;

  uint8_t bits[256];
  /// Whether a block without zeros at its end is charged for its end of block as well.
  bool alwaysCountsEndOfBlock;
};

/// One form of the kernels. All forms give the same results.
struct DctCodingKernels {
  void (*quantiseBlock)(const int32_t* coefficients, const BlockQuantiser& quantiser,
                        QuantisedBlock& out);
  void (*loadMagnitudes)(const int32_t* coefficients, uint32_t blocks, float* magnitudes);
  uint32_t (*countBitsOfCoefficients)(const int32_t* coefficients,
                                      const MacroblockQuantiser& quantiser,
                                      const AcLengthTable& lengths);
  uint32_t (*countBitsOfMagnitudes)(const float* magnitudes, const MacroblockQuantiser& quantiser,
                                    const AcLengthTable& lengths);
};

extern const DctCodingKernels kDctCodingSse2;
extern const DctCodingKernels kDctCodingSsse3;

}  // namespace quarn_ostel_zi4dov_encoder
