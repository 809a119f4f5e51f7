#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "records/CodingContext.h"
#include "records/MacroblockGroups.h"
#include "transform/SampleSource.h"

namespace quarn_ostel_zi4dov_encoder {

template <class T>
using PerField = std::array<T, kMaxFields>;

template <class T>
using PerGroupAndField = std::array<PerField<T>, kMaxMacroblockGroups>;

/// What the picture analysis has decided. Each worker holds a copy, and all copies agree.
struct FieldQuantiserState {
  /// The format's presets, which stay for good if the analysis does not run.
  explicit FieldQuantiserState(const FormatRecord& format);

  FieldCodingParameters Parameters(uint32_t field) const {
    return {3u - precisionClass[field], qScaleType[field] != 0};
  }

  PerField<uint8_t> precisionClass;  ///< 0 to 3; each class doubles the quantiser's steps.
  PerField<uint32_t> qScaleType;
  PerGroupAndField<uint8_t> estimatedCode;
  PerGroupAndField<uint8_t> activityLevel{};  ///< The field's complexity, graded 0 to 3.
  PerGroupAndField<bool> levelChanged;        ///< The complexity jumped from the field before.
  PerGroupAndField<bool> voteUndecided;
  PerField<uint32_t> previousLevelValue{};  ///< The complexity of the field before.
};

/// For each component, the absolute differences between neighbouring samples, in units of 128.
struct DifferenceSums {
  std::array<uint32_t, kComponentCount> horizontal;
  std::array<uint32_t, kComponentCount> vertical;
};

/// The blocks whose sample sum ends in six or more zero bits, and in five, four, three and two.
using BlockSumCounts = std::array<uint32_t, 5>;

/// The neighbour differences of a stretch of a macroblock row in one group: for each component,
/// half of the macroblock and direction, the total of each of the eight lines.
using StretchLineSums =
    std::array<std::array<std::array<std::array<uint32_t, 8>, 2>, 2>, kComponentCount>;

/// What the workers' analyses share. Each writes its own entry of the two Thread arrays.
struct AnalysisBuffers {
  AnalysisBuffers(const FormatRecord& format, const ControlRecord& control);

  std::vector<PerGroupAndField<DifferenceSums>> ThreadDifferenceSums;
  std::vector<PerGroupAndField<std::array<BlockSumCounts, kComponentCount>>> ThreadBlockSumCounts;
  std::vector<uint32_t> MacroblockGroupTable;

  /// A row is rounded as a whole, but its stretches may fall to different workers: each leaves
  /// its sums here, by row, stretch and group, and the last of a row to finish rounds the row.
  uint32_t stretchesPerRow;
  std::vector<StretchLineSums> StretchSums;
  /// The stretches of each row that are done. The owner of a row clears it before its walk.
  std::vector<std::atomic<uint32_t>> RowStretchesDone;
};

struct AnalysisContext {
  const CodingContext& coding;
  const ISampleSource& source;
  AnalysisBuffers& buffers;
  FieldQuantiserState& state;

  uint32_t GroupCount() const { return GetMacroblockGroupCount(coding.format, coding.control); }
};

}  // namespace quarn_ostel_zi4dov_encoder
