// What the workers' bit allocators share. Each writes only its own entry of a Thread array and its
// own columns of a RowUnit array, and reads the rest after a barrier wait.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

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

/// For the first-row search of the quantiser-pattern mode.
struct FirstRowBuffers {
  FirstRowBuffers(const FormatRecord& format, const ControlRecord& control);

  std::vector<uint32_t> ThreadRowLengths;
  LengthTable ThreadUnitLengths;  ///< By worker and column.
};

/// One lane's part in the spreading of a row's leftover bits.
struct TessikBitRedistributionInfo_t {
  uint32_t extraBitsGiven;  ///< Units that got one bit of the remainder, over all sweeps.
  uint32_t cutBits;         ///< What the cap took from the lane's units in this sweep.
  uint32_t laneDone;        ///< 1 if the lane reached the end of the row in this sweep.
  uint32_t stopColumn;      ///< Where the cap stopped the lane in a quotient sweep.
};

/// For the allocators that share every row in lanes.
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
