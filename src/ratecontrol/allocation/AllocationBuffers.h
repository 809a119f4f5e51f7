// What the workers' bit allocators share. Each writes only its own entry of a Thread array and its
// own columns of a RowUnit array, and reads the rest after a barrier wait. Only the tape classes'
// row help crosses over between waits: a helper writes the lengths of the units that it took into
// their owner's tables, and the owner reads them once they are all done.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ratecontrol/allocation/ChainHelp.h"
#include "records/CodingContext.h"

namespace quarn_ostel_zi4dov_encoder {

/// Rows of equally many lengths.
class LengthTable {
 public:
  LengthTable(size_t rows, size_t columns) : columns_(columns), lengths_(rows * columns) {}

  std::span<uint32_t> operator[](size_t row) {
    return {lengths_.data() + row * columns_, columns_};
  }

 private:
  size_t columns_;
  std::vector<uint32_t> lengths_;
};

/// Where a worker keeps the lengths of its current row's units.
struct RowUnitLengths {
  LengthTable* ladder;       ///< By column and ladder index.
  std::span<uint32_t> dpcm;  ///< As they are compared with DCT budgets.
};

/// For the first-row search of the quantiser-pattern mode, and for the allocators that take whole
/// rows.
struct TapeAllocationBuffers {
  TapeAllocationBuffers(const FormatRecord& format, const ControlRecord& control);

  // For the first-row search.
  std::vector<uint32_t> ThreadRowLengths;
  LengthTable ThreadUnitLengths;  ///< By worker and column.

  /// A worker's rows follow one another, so those who are done help with the others' rows.
  ChainHelp RowHelp;
  /// Where each worker keeps its row's lengths, for its helpers. Set before the first picture.
  std::vector<RowUnitLengths> ThreadUnitLengthTables;
};

/// One lane's part in the spreading of a row's leftover bits.
struct TessikBitRedistributionInfo_t {
  uint32_t extraBitsGiven;  ///< Units that got one bit of the remainder, over all sweeps.
  uint32_t cutBits;         ///< What the cap took from the lane's units in this sweep.
  uint32_t laneDone;        ///< 1 if the lane reached the end of the row in this sweep.
  uint32_t stopColumn;      ///< Where the cap stopped the lane in a quotient sweep.
};

/// For the allocators that share every row in lanes.
///
/// The pass sums and the sweep records come in two sets, one entry a worker in each, which the
/// exchanges of a row take in turn: one exchange's entries are written while the others may still
/// read the last's, and the wait of that exchange stands between every read of a set and the next
/// write to it.
struct LaneBuffers {
  LaneBuffers(const FormatRecord& format, const ControlRecord& control);

  std::vector<uint32_t> ThreadRowDpcmLengths;
  LengthTable ThreadLadderRowLengths;  ///< By worker and ladder index.
  std::vector<uint32_t> ThreadDctBudgetSums;
  std::vector<uint32_t> ThreadDpcmSwitchLengths;
  std::vector<uint32_t> ThreadDpcmSwitchLowLengths;
  std::vector<uint32_t> ThreadDpcmSwitchHighLengths;
  LengthTable RowUnitLadderLengths;  ///< By column and ladder index.
  std::vector<uint32_t> RowUnitDpcmLengths;
  std::vector<uint32_t> ThreadDpcmSwitchCounts;
  std::vector<uint32_t> ThreadDctUnitCounts;
  std::vector<TessikBitRedistributionInfo_t> ThreadBitRedistributionInfo;
  std::vector<uint32_t> ThreadCappedUnitCounts;
  std::vector<uint32_t> ThreadCappedBudgetSums;
};

}  // namespace quarn_ostel_zi4dov_encoder
