/*
 * Sizes the workers' shared allocation tables once, from the thread count, the units in a row and
 * the length of the quantiser pattern.
 */
#include "ratecontrol/allocation/AllocationBuffers.h"

#include "ratecontrol/allocation/CodeLadder.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// A few microseconds of work: each unit takes one length estimate.
constexpr uint32_t kRowHelpStretch = 4;

}  // namespace

// The entries of ThreadUnitLengthTables start with a null ladder; each worker's
// SetSharedAllocationData fills in its own.
TapeAllocationBuffers::TapeAllocationBuffers(const FormatRecord& format,
                                             const ControlRecord& control)
    : ThreadRowLengths(control.threadCount),
      ThreadUnitLengths(control.threadCount, format.unitsPerRow),
      RowHelp(control.threadCount, kRowHelpStretch),
      ThreadUnitLengthTables(control.threadCount) {}

// Arrays of twice the thread count hold the two alternating sets: with 4 workers, 8 entries, 4 to
// a set. Those of a single thread count have just one entry a worker, and the RowUnit tables go by
// column, whatever the number of workers.
LaneBuffers::LaneBuffers(const FormatRecord& format, const ControlRecord& control)
    : ThreadRowDpcmLengths(control.threadCount),
      ThreadLadderRowLengths(control.threadCount, GetQuantiserPatternLength(format, control)),
      ThreadDctBudgetSums(2 * control.threadCount),
      ThreadDpcmSwitchLengths(2 * control.threadCount),
      ThreadDpcmSwitchLowLengths(2 * control.threadCount),
      ThreadDpcmSwitchHighLengths(2 * control.threadCount),
      RowUnitLadderLengths(format.unitsPerRow, GetQuantiserPatternLength(format, control)),
      RowUnitDpcmLengths(format.unitsPerRow),
      ThreadDpcmSwitchCounts(2 * control.threadCount),
      ThreadDctUnitCounts(2 * control.threadCount),
      ThreadBitRedistributionInfo(2 * control.threadCount),
      ThreadCappedUnitCounts(control.threadCount),
      ThreadCappedBudgetSums(control.threadCount) {}

}  // namespace quarn_ostel_zi4dov_encoder
