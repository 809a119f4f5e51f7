#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "bitstream/TablesInForce.h"
#include "bitstream/kernels/DctCodingKernels.h"
#include "records/AcVlcTables.h"
#include "records/CodingContext.h"

namespace quarn_ostel_zi4dov_encoder {

/// Finds a scale near 1 / step and an offset near rounding with which |c| * scale + offset puts
/// every magnitude below kMagnitudeLimit in the level class of |c| / step + rounding, as the
/// kernels compute both. False where none is found, and for a step below 1 or a rounding outside
/// [0, 1).
bool FindClassStandIn(float step, float rounding, float& scale, float& offset);

/// The AC quantisers of one field, each built when its code is first asked for. Those already built
/// stay for the next field if it quantises alike, as the fields of most pictures do.
class FieldQuantiser {
 public:
  explicit FieldQuantiser(const CodingContext& context) : context_(context) {}

  void BeginField(const FieldCoding& field);

  /// The result is valid until the next BeginField.
  MacroblockQuantiser Prepare(uint32_t code) {
    if (!prepared_[code]) Build(code);
    const MacroblockLayout& layout = context_.layout;
    const bool lumaOnly = layout.lumaCodedBlocks == layout.blockCount;
    return {&luma_[code], &chroma_[code], layout.lumaCodedBlocks, layout.blockCount,
            luma_[code].classesByProduct && (lumaOnly || chroma_[code].classesByProduct)};
  }

  /// The width of the two's-complement level that follows an escape code.
  uint32_t EscapeLength() const {
    return quarn_ostel_zi4dov_encoder::EscapeLength(context_.format.bitDepth, inputs_.dctPrecision);
  }

 private:
  /// All that the quantisers are built from.
  struct Inputs {
    std::array<uint8_t, kBlockSize> lumaMatrix{};
    std::array<uint8_t, kBlockSize> chromaMatrix{};
    uint32_t dctPrecision = 0;
    bool qScaleType = false;
    float rounding = 0;

    bool operator==(const Inputs&) const = default;
  };

  void Build(uint32_t code);

  const CodingContext& context_;
  /// Those of the field begun last. Nothing is prepared before the first.
  Inputs inputs_;
  std::bitset<32> prepared_;
  std::array<BlockQuantiser, 32> luma_;
  std::array<BlockQuantiser, 32> chroma_;
};

}  // namespace quarn_ostel_zi4dov_encoder
