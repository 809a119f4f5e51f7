// The prediction and the codes of quantised DCs, for the estimators and the writer alike.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "records/AcVlcTables.h"
#include "records/SourceGeometry.h"

namespace quarn_ostel_zi4dov_encoder {

/// What the first DCs of a slice are predicted from: the middle of their range.
inline int32_t DcResetValue(const FormatRecord& format, uint32_t dctPrecision) {
  return 1 << (format.bitDepth + dctPrecision + format.intraDcPrecision - 1);
}

class DcPredictors {
 public:
  void SetResetValue(int32_t value) { resetValue_ = value; }

  /// Whether the macroblocks from now on start from the reset value or from the one before.
  void SelectReset(bool reset) { startsFromReset_ = reset; }

  void BeginMacroblock() {
    if (startsFromReset_) running_.fill(resetValue_);
  }

  /// The difference that codes `dc`, which then predicts the next block of its component.
  int32_t Difference(uint32_t block, int32_t dc) {
    int32_t& predictor = running_[MacroblockLayout::ComponentOfBlock(block)];
    const int32_t difference = dc - predictor;
    predictor = dc;
    return difference;
  }

 private:
  std::array<int32_t, kComponentCount> running_{};
  int32_t resetValue_ = 0;
  bool startsFromReset_ = true;
};

/// The code of dct_dc_size with the difference after it.
struct DcCode {
  uint32_t bits;
  uint32_t length;
  bool needsMarker;  ///< A marker bit, not included here, must follow.
};

inline DcCode EncodeDcDifference(const MacroblockLayout& layout, uint32_t block,
                                 int32_t difference) {
  const uint32_t size = std::bit_width(static_cast<uint32_t>(std::abs(difference)));
  const auto& sizeCode = DcSizeVlcTable[block >= layout.lumaCodedBlocks][size];
  const uint32_t field = static_cast<uint32_t>(difference - (difference < 0)) & ((1u << size) - 1);
  return {sizeCode.code << size | field, sizeCode.length + size, size > 8};
}

}  // namespace quarn_ostel_zi4dov_encoder
