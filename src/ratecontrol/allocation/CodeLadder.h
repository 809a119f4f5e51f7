// The quantiser codes at which the bit allocation tries a row, from fine to coarse.
#pragma once

#include <cstdint>
#include <span>

#include "records/CodingContext.h"

namespace quarn_ostel_zi4dov_encoder {

using CodeLadder = std::span<const uint8_t>;

inline constexpr uint32_t kMaxLadderLength = 31;

/// The ladder of the quantiser-pattern mode, with the bisection that finds a field's start on it.
struct QuantiserPattern {
  CodeLadder codes;
  uint8_t startIndex;
  std::span<const uint8_t> steps;
};

/// Null outside the quantiser-pattern mode.
const QuantiserPattern* GetQuantiserPattern(const FormatRecord& format,
                                            const ControlRecord& control);

/// The length of every ladder that the allocation will use, with or without a pattern.
uint32_t GetQuantiserPatternLength(const FormatRecord& format, const ControlRecord& control);

bool IsFirstRowSearch(const FormatRecord& format, const ControlRecord& control);

/// Without a pattern: six codes around the analysis's estimate.
CodeLadder ChooseLadder(const FormatRecord& format, FieldCodingParameters field,
                        uint32_t estimatedCode);

/// Moves a code to a finer or coarser one for an adaptive-quantisation class.
uint32_t AdaptCode(uint32_t code, uint32_t aqClass, bool nonLinear);

}  // namespace quarn_ostel_zi4dov_encoder
