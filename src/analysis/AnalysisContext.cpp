/*
 * Sets up what the analysis starts from: the format's quantiser presets, and shared buffers sized
 * from the macroblock grid, the group count and the thread count.
 */
#include "analysis/AnalysisContext.h"

namespace quarn_ostel_zi4dov_encoder {

FieldQuantiserState::FieldQuantiserState(const FormatRecord& format) {
  precisionClass.fill(static_cast<uint8_t>(format.forcedPrecisionClass));
  qScaleType.fill(format.forcedQScaleType);
  estimatedCode.fill({format.fixedQuantiserCode, format.fixedQuantiserCode});
  // Field 0 of each group starts as changed, so the first activity reference comes from the
  // format.
  levelChanged.fill({true, false});
  voteUndecided.fill({true, true});
}

AnalysisBuffers::AnalysisBuffers(const FormatRecord& format, const ControlRecord& control)
    : ThreadDifferenceSums(control.threadCount), ThreadBlockSumCounts(control.threadCount) {
  const MacroblockGrid grid(format);
  const uint32_t groups = GetMacroblockGroupCount(format, control);
  MacroblockGroupTable.resize(grid.unitCount);
  for (uint32_t i = 0; i < grid.unitCount; ++i) {
    MacroblockGroupTable[i] = GetCodingUnitGroup(i, groups, grid.macroblocksPerRow);
  }
  // Rounds up, so a narrower last stretch counts too; EndStretch compares against this number to
  // find a row's last stretch.
  stretchesPerRow =
      (grid.macroblocksPerRow + CodingContext::kStretchWidth - 1) / CodingContext::kStretchWidth;
  StretchSums.resize(size_t{grid.macroblockRows} * stretchesPerRow * groups);
  // Atomics can be neither copied nor moved, so the vector is built at full size and moved in
  // whole.
  RowStretchesDone = std::vector<std::atomic<uint32_t>>(grid.macroblockRows);
}

}  // namespace quarn_ostel_zi4dov_encoder
