// Where the samples of a macroblock lie in the host's buffers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "mp4enc/Records.h"
#include "records/FormatRecord.h"
#include "records/MacroblockData.h"

namespace quarn_ostel_zi4dov_encoder {

/// One component's part of a macroblock.
struct ComponentLayout {
  uint32_t width;
  uint32_t height;
  uint32_t firstSample;  ///< Within MacroblockSamples.
  uint32_t sampleStep;   ///< In the host's buffer, in samples.
  uint32_t linePitch;    ///< Likewise, from a line to the next of the same field.
  uint16_t fillValue;    ///< Stands for samples outside the picture.

  uint32_t SampleCount() const { return width * height; }
};

/// Blocks 0 to 3 are component 0 in reading order. Components 1 and 2 follow in turns: top left,
/// bottom left, top right, bottom right, as far as the sampling has them.
struct MacroblockLayout {
  MacroblockLayout(const FormatRecord& format, const BasicControl& control);

  static constexpr uint32_t ComponentOfBlock(uint32_t block) {
    return block < kLumaBlocks ? 0 : 1 + block % 2;
  }
  /// 0 for a block in the upper half of the macroblock, 1 in the lower.
  static constexpr uint32_t HalfOfBlock(uint32_t block) { return block / 2 % 2; }
  /// 0 for a block in the left eight columns of its component's region, 1 in the right.
  static constexpr uint32_t ColumnOfBlock(uint32_t block) {
    return block < kLumaBlocks ? block % 2 : block / 8;
  }

  uint32_t blockCount;
  /// The blocks below this number take the luma matrix and the luma DC codes: in RGB, all of them.
  uint32_t lumaCodedBlocks;
  std::array<ComponentLayout, kComponentCount> components;
};

/// The columns and lines of an area, counted from its top left, that lie inside the picture.
struct Extent {
  uint32_t columns;
  uint32_t lines;
};

/// Reads the full flag and the edge code of a `width` x `height` area of MacroblockData.
inline Extent InsideExtent(bool full, uint8_t edgeCode, uint32_t width, uint32_t height) {
  if (full) return {width, height};
  if (edgeCode == 0) return {0, 0};
  const uint32_t columns = edgeCode >> 4;
  const uint32_t lines = edgeCode & 15;
  return {columns ? columns : width, lines ? lines : height};
}

inline uint32_t BytesPerSample(const BasicControl& control) {
  return control.sampleContainer == 0 ? 2 : 1;
}

/// The bytes that each component needs in its buffer. Nothing if the line stride is too small or a
/// size does not fit 32 bits.
std::optional<std::array<uint32_t, kComponentCount>> MinimumBufferSizes(
    const FormatRecord& format, const BasicControl& control);

/// Writes the geometry of every position into the record of that number.
void FillSourceGeometry(const FormatRecord& format, const MacroblockLayout& layout,
                        std::span<MacroblockData> macroblocks);

}  // namespace quarn_ostel_zi4dov_encoder
