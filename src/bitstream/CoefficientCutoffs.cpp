// The arithmetic of the macroblock limiter: it walks a macroblock group by group, and each group
// position by position, until the bits so far and those reserved for the rest reach the limit.
#include <algorithm>
#include <span>

#include "bitstream/BlockLengthEstimatorDct.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

// What is reserved for each block that has not been reached: the longest codes there are.
constexpr uint32_t kDcReserve = 31;
constexpr uint32_t kEndOfBlockReserve = 16;

/// Each group is a luma block with colour blocks that are coded near it.
struct LimiterBlockGroups {
  uint32_t blocksPerGroup;
  uint8_t blocks[kLumaBlocks][3];

  std::span<const uint8_t> Group(uint32_t index) const { return {blocks[index], blocksPerGroup}; }
};

const LimiterBlockGroups& GroupsOf(const CodingContext& context) {
  static constexpr LimiterBlockGroups kRgb{3, {{0, 4, 5}, {1, 6, 7}, {2, 8, 9}, {3, 10, 11}}};
  static constexpr LimiterBlockGroups k422{2, {{0, 4}, {1, 5}, {2, 6}, {3, 7}}};
  static constexpr LimiterBlockGroups kOther{2, {{0, 4}, {1, 5}, {2, 4}, {3, 5}}};
  if (context.format.isRGB) return kRgb;
  return context.layout.blockCount == 8 ? k422 : kOther;
}

/// Prices the positions of one block in scan order.
class BlockWalk {
 public:
  BlockWalk() = default;
  BlockWalk(const QuantisedBlock& block, const AcLengthTable& lengths)
      : block_(&block), lengths_(&lengths) {}

  /// The run before a level above 1 is charged at its last zero, one before a 1 with that level.
  uint32_t Charge(uint32_t position) {
    if (block_->levelClass[position] == 0) {
      return ChargesRunAhead(position) ? BitsAfter(lastLevel_, RunColumn(position + 1)) : 0;
    }
    const uint32_t bits = block_->context[position] == kAfterRunAndOne
                              ? BitsAfter(lastLevel_, RunColumn(position) + 1)
                              : BitsAfter(position - 1, block_->levelClass[position]);
    lastLevel_ = position;
    return bits;
  }

  uint32_t EndOfBlockBits() const {
    return lastLevel_ + 1 < kBlockSize ? BitsAfter(lastLevel_, AcLengthTable::kEndOfBlockColumn)
                                       : 0;
  }

  /// The scan end for a cut at `position`. A level whose run is already paid for stays.
  uint8_t ScanEnd(uint32_t position) const {
    return static_cast<uint8_t>(position + ChargesRunAhead(position - 1));
  }

 private:
  bool ChargesRunAhead(uint32_t position) const {
    return block_->levelClass[position] == 0 && position + 1 < kBlockSize &&
           block_->levelClass[position + 1] > 1;
  }
  uint32_t RunColumn(uint32_t runEnd) const {
    return AcLengthTable::kRunColumnBase + 2 * std::bit_width(runEnd - lastLevel_ - 1);
  }
  uint32_t BitsAfter(uint32_t position, uint32_t column) const {
    return lengths_->bits[block_->context[position] * AcLengthTable::kColumns + column];
  }

  const QuantisedBlock* block_ = nullptr;
  const AcLengthTable* lengths_ = nullptr;
  uint32_t lastLevel_ = 0;
};

/// Adds a group's AC bits to `total`. Returns the position at which it reaches `limit`, or 0.
uint32_t WalkGroup(std::span<BlockWalk> walks, uint32_t limit, uint32_t& total) {
  for (uint32_t position = 1; position < kBlockSize; ++position) {
    const uint32_t released = position + 1 == kBlockSize ? kEndOfBlockReserve : 0;
    for (BlockWalk& walk : walks) total += walk.Charge(position) - released;
    if (total >= limit) return position;
  }
  for (const BlockWalk& walk : walks) total += walk.EndOfBlockBits();
  return 0;
}

}  // namespace

void CStudioBlockLengthEstimatorDCT::FindCoefficientCutoffs(MacroblockData& unit) {
  uint32_t total = (kDcReserve + kEndOfBlockReserve) * context_.layout.blockCount;

  // The walk only ever adds the unit's own bits to the reserve, so most units need none. A cached
  // length may include DC lengths that have changed since, hence the DCs are counted once more.
  const uint32_t length = EstimateLengthFromCoefficients(unit, unit.quantiserCode);
  if (total + unit.dcLength + length < unit.bitLimit) return;

  QuantisedMacroblock quantised;
  QuantiseMacroBlock(unit, unit.quantiserCode, quantised);
  const LimiterBlockGroups& groups = GroupsOf(context_);
  for (uint32_t g = 0; g < kLumaBlocks; ++g) {
    const std::span<const uint8_t> blocks = groups.Group(g);
    std::array<BlockWalk, 3> walks;
    for (size_t j = 0; j < blocks.size(); ++j) {
      walks[j] = BlockWalk(quantised[blocks[j]], lengths_);
      total += unit.blockDcLength[blocks[j]] - kDcReserve;
    }
    const uint32_t cut = WalkGroup({walks.data(), blocks.size()}, unit.bitLimit, total);
    if (cut == 0) continue;

    for (size_t j = 0; j < blocks.size(); ++j) unit.scanEnd[blocks[j]] = walks[j].ScanEnd(cut);
    for (uint32_t later = g + 1; later < kLumaBlocks; ++later) {
      for (const uint8_t block : groups.Group(later)) unit.scanEnd[block] = 1;
    }
    return;
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
