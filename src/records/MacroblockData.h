#pragma once

#include <array>
#include <cstdint>

namespace quarn_ostel_zi4dov_encoder {

inline constexpr uint32_t kComponentCount = 3;
inline constexpr uint32_t kLumaBlocks = 4;
inline constexpr uint32_t kMaxBlocks = 12;
inline constexpr uint32_t kBlockSize = 64;
/// A unit's dcLength from the start of a picture until its DCs are measured.
inline constexpr uint32_t kDcLengthUnknown = UINT32_MAX;

/// The samples of an 8x8 block at the coded bit depth, line by line.
struct alignas(16) SampleBlock : std::array<uint16_t, kBlockSize> {};

/// The DCT of a block in zig-zag order. Entry 0 is the sum of the samples until the DC pass puts
/// the quantised DC in its place. The others are 128 times the orthonormal coefficient, stay below
/// 2^22 in magnitude and are never overwritten: whoever needs levels quantises them afresh.
struct alignas(64) CoefficientBlock : std::array<int32_t, kBlockSize> {};

/// The three component regions of a macroblock, one after another and each line by line, at the
/// offsets that MacroblockLayout gives; 16-byte aligned.
using MacroblockSamples = uint16_t*;

/// Record k holds the coding state of *unit* k and the source geometry of *position* k.
///
/// Records fill whole cache lines, and the constant geometry starts a line of its own, because
/// neighbouring records belong to different workers.
struct alignas(64) MacroblockData {
  CoefficientBlock* coefficients;  ///< One for each block.
  MacroblockSamples samples;
  /// Before the quantiser search the bits that the unit may take, after it those it will take.
  uint32_t budgetBits;
  uint32_t bitLimit;  ///< The limiter drops coefficients from a unit that would reach this.
  uint32_t dcLength;  ///< The sum of blockDcLength, or kDcLengthUnknown.
  uint32_t activity;
  bool dctCoded;  ///< Otherwise DPCM.
  uint8_t quantiserCode;
  uint8_t aqClass;
  uint8_t dpcmDirection;
  /// Whether a DPCM estimate of the forward scan has put the residuals in place of the samples.
  bool residualsInPlace;
  std::array<uint8_t, kComponentCount> dpcmParameter;
  std::array<uint16_t, kComponentCount> componentMean;
  std::array<uint8_t, kMaxBlocks> scanEnd;  ///< The first scan position that is not coded.

  /// The estimated length at each quantiser code; 0 while unknown.
  std::array<uint32_t, 32> cachedLength;
  std::array<uint32_t, kMaxBlocks> blockDcLength;
  std::array<int32_t, kMaxBlocks> savedDc;

  /// Offsets count samples from the start of the component. An area that is not full has an edge
  /// code: 0 when it lies wholly outside the picture, else the columns inside in the high nibble
  /// and the lines inside in the low one, a nibble of 0 standing for all.
  alignas(64) std::array<uint32_t, kMaxBlocks> blockSampleOffset;
  std::array<bool, kMaxBlocks> fullBlock;
  std::array<uint8_t, kMaxBlocks> blockEdgeCode;
  std::array<uint32_t, kComponentCount> regionSampleOffset;
  std::array<bool, kComponentCount> fullRegion;
  std::array<uint8_t, kComponentCount> regionEdgeCode;
};

}  // namespace quarn_ostel_zi4dov_encoder
