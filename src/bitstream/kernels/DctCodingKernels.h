// The quantiser and the AC bit count, in vector code. All arrays are 16-byte aligned.
#pragma once

#include <cstdint>

namespace quarn_ostel_zi4dov_encoder {

/// The *class* of a level is the bit length of its magnitude: 0 for zero, 1 to 8 for the levels
/// that have a symbol, and kEscapeClass for all above.
inline constexpr uint32_t kEscapeClass = 9;

/// The *context* that a scan position leaves tells which table codes the next. After a level it is
/// the level's class, but for these:
inline constexpr uint32_t kAfterRunAndOne = 0;
inline constexpr uint32_t kAfterDc = 10;
inline constexpr uint32_t kAfterZero = 11;

/// AC coefficients are 128 times an orthonormal DCT of samples held to 12 bits, so that their
/// magnitudes stay below 128 * 8 * 2048 = 2^21. The kernels count on this limit, which leaves twice
/// that room.
inline constexpr int32_t kMagnitudeLimit = 1 << 22;

/// The quantiser of one code for one matrix. A level is coefficient / step, divided in single
/// precision, moved away from zero by `rounding` and truncated. The DC's step is 1.
struct alignas(16) BlockQuantiser {
  float step[64];
  float reciprocal[64];
  /// Where `classesByProduct` is set, |c| * classScale[i] + classOffset[i] in single precision has
  /// the class of level i for every magnitude below kMagnitudeLimit, though not always its value,
  /// and spares the bit count a division. The offsets follow the scales.
  float classScale[64];
  float classOffset[64];
  uint16_t deadZone[64];  ///< Magnitudes up to this, which is below 32767, are sure to give 0.
  float rounding;
  bool classesByProduct;
};

/// Which quantiser serves which block of a macroblock. Both round alike.
struct MacroblockQuantiser {
  const BlockQuantiser* luma;
  const BlockQuantiser* chroma;
  uint32_t lumaBlocks;
  uint32_t blocks;
  bool classesByProduct;  ///< Whether every block's quantiser has its classes by product.
};

// Static, since kernels of different instruction sets must not share a function.
static inline const BlockQuantiser& QuantiserOfBlock(const MacroblockQuantiser& quantiser,
                                                     uint32_t block) {
  return *(block < quantiser.lumaBlocks ? quantiser.luma : quantiser.chroma);
}

/// Position 0 holds no level, only the context kAfterDc.
struct alignas(16) QuantisedBlock {
  int32_t level[64];  ///< A negative one as the bitwise complement of its magnitude.
  uint8_t levelClass[64];
  uint8_t context[64];
  uint64_t nonZero;  ///< Bit i is set if level i is.
};

/// The bits that a scan position costs, by the context before it (the row) and what it holds (the
/// column). A run of zeros is charged at its first zero, so in the row kAfterZero only levels cost
/// anything, and that row can be cut short to keep every index within a byte.
struct AcLengthTable {
  // Columns 1 to 9 are the levels of that class.
  static constexpr uint32_t kEndOfBlockColumn = 0;  ///< A zero with only zeros after it.
  /// Plus twice the bit length of the run, plus 1 if a level of class 1 ends it.
  static constexpr uint32_t kRunColumnBase = 8;
  static constexpr uint32_t kColumns = 22;

  uint32_t bits[256];
  /// Whether a block with a level at position 63 is charged for its end of block as well.
  bool alwaysCountsEndOfBlock;

  /// The bits of positions 2k and 2k + 1 of a segment together: a code with its extra bits fits 32
  /// bits and an escape's field adds at most 19, so a byte holds two lengths. The index of the
  /// first tells the row of the second, so a pair is looked up by kColumns times the first's index
  /// plus the second's column. Where the first holds the DC, its index is the start of its row, and
  /// the pair is looked up by that plus the second's column, from kPairsAfterDc on; from
  /// kPairsAfterOpenEnd on if the DC is not charged for an end of block.
  static constexpr uint32_t kPairsAfterDc = 256 * kColumns;
  static constexpr uint32_t kPairsAfterOpenEnd = kPairsAfterDc + (kAfterZero + 1) * kColumns;
  uint8_t pairBits[kPairsAfterOpenEnd + (kAfterZero + 1) * kColumns];
};

/// One form of the kernels. All forms give the same results.
struct DctCodingKernels {
  void (*quantiseBlock)(const int32_t* coefficients, const BlockQuantiser& quantiser,
                        QuantisedBlock& out);

  /// The magnitudes of the coefficients, saturated at 32767 or above.
  void (*loadMagnitudes)(const int32_t* coefficients, uint32_t blocks, uint16_t* magnitudes);

  /// The AC bits of a macroblock, whose AC magnitudes are below kMagnitudeLimit. `magnitudes` is
  /// optional, and saves a little time.
  uint32_t (*countBits)(const int32_t* coefficients, const uint16_t* magnitudes,
                        const MacroblockQuantiser& quantiser, const AcLengthTable& lengths);
};

extern const DctCodingKernels kDctCodingSse2;
extern const DctCodingKernels kDctCodingSsse3;

}  // namespace quarn_ostel_zi4dov_encoder
