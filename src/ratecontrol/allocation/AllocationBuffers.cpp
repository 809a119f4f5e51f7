#include "ratecontrol/allocation/AllocationBuffers.h"

#include "ratecontrol/allocation/CodeLadder.h"

namespace quarn_ostel_zi4dov_encoder {

FirstRowBuffers::FirstRowBuffers(const FormatRecord& format, const ControlRecord& control)
    : ThreadRowLengths(control.threadCount),
      ThreadUnitLengths(control.threadCount, format.unitsPerRow) {}

LaneBuffers::LaneBuffers(const FormatRecord& format, const ControlRecord& control)
    : ThreadRowDpcmLengths(control.threadCount),
      ThreadLadderRowLengths(control.threadCount, GetQuantiserPatternLength(format, control)),
      ThreadDctBudgetSums(control.threadCount),
      ThreadDpcmSwitchLengths(control.threadCount),
      ThreadDpcmSwitchLowLengths(control.threadCount),
      ThreadDpcmSwitchHighLengths(control.threadCount),
      RowUnitLadderLengths(format.unitsPerRow, GetQuantiserPatternLength(format, control)),
      RowUnitDpcmLengths(format.unitsPerRow),
      ThreadDpcmSwitchCounts(control.threadCount),
      ThreadDctUnitCounts(control.threadCount),
      ThreadBitRedistributionInfo(control.threadCount),
      ThreadCappedUnitCounts(control.threadCount),
      ThreadCappedBudgetSums(control.threadCount) {}

}  // namespace quarn_ostel_zi4dov_encoder
