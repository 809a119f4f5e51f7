// The macroblocks of a picture can be dealt into groups, each with its own quantiser estimate.
#pragma once

#include <cstdint>

#include "records/ControlRecord.h"
#include "records/FormatRecord.h"

namespace quarn_ostel_zi4dov_encoder {

inline constexpr uint32_t kMaxMacroblockGroups = 4;

/// Every format and variant works with a single group.
constexpr uint32_t GetMacroblockGroupCount(const FormatRecord&, const ControlRecord&) { return 1; }

/// Deals indices to the groups in turn.
constexpr uint32_t GetGroupOfIndex(uint32_t index, uint32_t groups) { return index % groups; }

/// The group of a position in rows of `perRow`. Two groups form a checkerboard, and four the rows
/// 0123, 1032, 2301, 3210 when `perRow` is a multiple of four. Any other count gives group 0.
constexpr uint32_t GetCodingUnitGroup(uint32_t index, uint32_t groups, uint32_t perRow) {
  if (groups != 2 && groups != 4) return 0;
  return (index ^ (index / perRow)) % groups;
}

}  // namespace quarn_ostel_zi4dov_encoder
