/*
 * Names the 32-bit start codes of the bitstream; each value begins with the bytes 00 00 01, so
 * only its lowest byte tells one from another.
 */
#pragma once

#include <cstdint>

namespace quarn_ostel_zi4dov_encoder {

inline constexpr uint32_t kStartCodeBits = 32;
inline constexpr uint32_t kStartCodeBytes = kStartCodeBits / 8;

enum StartCode : uint32_t {
  kVideoObjectStartCode = 0x100,
  kVideoObjectLayerStartCode = 0x120,
  kSequenceStartCode = 0x1B0,
  kSequenceEndCode = 0x1B1,
  kUserDataStartCode = 0x1B2,
  kVisualObjectStartCode = 0x1B5,
  kVopStartCode = 0x1B6,
  kSliceStartCode = 0x1B7,
  kExtensionStartCode = 0x1B8,
};

}  // namespace quarn_ostel_zi4dov_encoder
