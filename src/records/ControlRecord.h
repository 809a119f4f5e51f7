#pragma once

#include <array>
#include <cstdint>

#include "mp4enc/Records.h"
#include "records/FormatRecord.h"

namespace quarn_ostel_zi4dov_encoder {

/// The values of VariantRecord::encoderVariant.
enum EncoderVariant : uint32_t {
  kVariantTape,
  kVariantExtendedTape,
  kVariantNonTape,
  kVariantFast,
  kVariantFaster,
  kVariantFastest,
  kVariantParameterImport,
};

/// The values of VariantRecord::DctMode and GetDctMode.
enum DctModeId : uint32_t { kDctBitExact, kDctFast32, kDctFast16, kDctPattern };

/// Which encoder codes a format, and with which of its options.
struct VariantRecord {
  uint32_t spareWord = 0;
  uint32_t quantiserRoundingSelector = 0;  ///< See GetQuantiserRoundingMode.
  uint32_t DctMode = kDctBitExact;         ///< Read it through GetDctMode.
  uint32_t encoderVariant = kVariantTape;
  bool exportParameters = false;  ///< Each picture's decisions go to the host's IParameterExport.
  bool seededSearch = false;      ///< The rate control uses the seeded binary search.
  uint8_t spareFlag = 1;
  bool decisionOnly = false;  ///< The Fast rate control only decides between DCT and DPCM.
  bool noSearch = false;      ///< The Fastest macroblock encoder skips its quantiser search.
};

/// Indexed by GetFormatClass.
inline constexpr std::array<VariantRecord, 3> VariantRecordTable = {{
    {.encoderVariant = kVariantTape},
    {.encoderVariant = kVariantExtendedTape},
    {.encoderVariant = kVariantNonTape},
}};

/// The host's wishes together with the variant that serves them.
struct ControlRecord : BasicControl {
  VariantRecord variant;
};

/// Whether the thread count and the description of the samples are in range for the format, and
/// the buffers that they describe can be sized in 32 bits.
bool ValidateControl(const BasicControl& control, const FormatRecord& format);

constexpr bool IsQuantiserPatternMode(const BasicControl& control) {
  return (control.flags & QuantiserPatternMode) != 0;
}

constexpr uint32_t GetDctMode(const ControlRecord& control) {
  return IsQuantiserPatternMode(control) ? kDctPattern : control.variant.DctMode;
}

/// How the quantiser rounds. 0: toward zero. 1: halves away from zero. 2: halves to even.
constexpr uint32_t GetQuantiserRoundingMode(const FormatRecord& format,
                                            const VariantRecord& variant) {
  switch (variant.quantiserRoundingSelector) {
    case 0: return format.defaultQuantiserRoundingMode;
    case 1: return 1;
    default: return 0;
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
