/*
 * Builds the records of the coding units and points each at its own stretch of two large buffers,
 * one for coefficients and one for samples. A slot table picks the stretch, so that a unit's place
 * in memory can differ from its number while the records stay in unit order. The source geometry
 * goes into the same records last.
 */
#include "records/MacroblockStore.h"

#include <algorithm>
#include <vector>

#include "records/MacroblockGrid.h"
#include "records/WorkerShare.h"
#include "support/platform/LargePages.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// For each unit, the place of its buffers: in each row the units of lane 0, then those of lane 1,
/// and so on.
std::vector<uint32_t> LaneMajorSlots(const MacroblockGrid& grid, uint32_t lanes) {
  std::vector<uint32_t> laneStart(lanes + 1);
  for (uint32_t lane = 0; lane < lanes; ++lane) {
    laneStart[lane + 1] =
        laneStart[lane] + WorkerShare{lane, lanes}.RoundRobin(grid.unitsPerRow).size();
  }
  std::vector<uint32_t> slots(grid.unitCount);
  for (uint32_t unit = 0; unit < grid.unitCount; ++unit) {
    const uint32_t row = unit / grid.unitsPerRow;
    const uint32_t column = unit % grid.unitsPerRow;
    // With five units in a row and two lanes, laneStart is 0, 3, 5, and units 0 to 4 get the slots
    // 0, 3, 1, 4, 2.
    slots[unit] = row * grid.unitsPerRow + laneStart[column % lanes] + column / lanes;
  }
  return slots;
}

}  // namespace

MacroblockStore::MacroblockStore(const FormatRecord& format, const MacroblockLayout& layout,
                                 uint32_t lanes)
    : records_(MacroblockGrid(format).unitCount) {
  const size_t blocks = records_.size() * layout.blockCount;
  // Neither buffer is initialised, so a block has to be written before it is read.
  coefficients_ = std::make_unique_for_overwrite<CoefficientBlock[]>(blocks);
  constexpr size_t kLinesPerBlock = sizeof(SampleBlock) / sizeof(SampleLine);
  static_assert(kLinesPerBlock * sizeof(SampleLine) == sizeof(SampleBlock));
  samples_ = std::make_unique_for_overwrite<SampleLine[]>(blocks * kLinesPerBlock);
  PreferLargePages(coefficients_.get(), blocks * sizeof(CoefficientBlock));
  PreferLargePages(samples_.get(), blocks * sizeof(SampleBlock));
  // LaneMajorSlots divides by the lane count, so a count of zero is taken as one.
  const std::vector<uint32_t> slots = LaneMajorSlots(MacroblockGrid(format), std::max(lanes, 1u));
  for (size_t unit = 0; unit < records_.size(); ++unit) {
    const size_t slot = slots[unit];
    records_[unit].coefficients = &coefficients_[slot * layout.blockCount];
    records_[unit].samples = samples_[slot * layout.blockCount * kLinesPerBlock].data();
  }
  FillSourceGeometry(format, layout, records_);
}

}  // namespace quarn_ostel_zi4dov_encoder
