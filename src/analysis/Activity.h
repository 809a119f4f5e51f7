#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "analysis/AnalysisContext.h"

namespace quarn_ostel_zi4dov_encoder {

/// Adaptive quantisation: classes each macroblock by how well it hides quantisation noise. Class 4
/// is neutral; flat macroblocks, and those in the format's sensitive colour zones, get lower ones.
class CActivity {
 public:
  explicit CActivity(const AnalysisContext& context)
      : context_(context), format_(context.coding.format) {}
  virtual ~CActivity() = default;

  /// Sets `activity` and `aqClass` in the units of the worker's contiguous share of positions.
  void Measure();

  /// Keeps the picture's mean activities as the next one's reference, unless the format fixes that.
  /// Reads what all workers have measured.
  void UpdateGroupAverages();

 private:
  PerGroupAndField<uint32_t> TakeReferences();
  uint32_t ZoneOffset(std::span<const SampleBlock> blocks) const;

  AnalysisContext context_;
  const FormatRecord& format_;
  std::array<uint32_t, kMaxMacroblockGroups> keptAverage_{};
};

}  // namespace quarn_ostel_zi4dov_encoder
