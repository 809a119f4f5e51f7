/*
 * Supplies the quantiser codes at which rows are estimated, and the mapping that adapts a code to
 * a unit's class. ChoosePattern alone decides whether a fixed pattern applies, so the getters
 * built on it agree with each other. Without a pattern, ChooseLadder slides a window of six codes
 * along a table row picked by precision, guided by the estimated code. The ladders are views into
 * constant tables, so they stay valid without an owner.
 */
#include "ratecontrol/allocation/CodeLadder.h"

#include <algorithm>
#include <array>

#include "records/QuantiserScale.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

constexpr uint32_t kLadderLength = 6;

// clang-format off
constexpr uint8_t kAllCodes[] = { 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 16,
                                 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
constexpr uint8_t kOddCodes[] = {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31};
constexpr uint8_t kBisectionSteps[] = {8, 4, 2, 1, 0};

/// By precision class, plus twice the format's ladder set. A ladder is six neighbours of a row.
constexpr uint8_t kEnd = 255;
// The window of six stops when kEnd follows it, so a row of n codes holds n - 5 ladders. Each row
// needs at least six codes and a closing kEnd.
constexpr std::array<std::array<uint8_t, 10>, 8> CodeLadderTable = {{
    {4, 6, 10, 15, 22, 31, kEnd},
    {2, 3,  5,  7, 10, 15, 22, 31, kEnd},
    {1, 2,  3,  5,  7, 11, 15, 22, 31, kEnd},
    {1, 2,  3,  5,  7, 11, 15, 22, 31, kEnd},
    {4, 6, 10, 15, 22, 31, kEnd},
    {2, 3,  5,  7, 10, 15, kEnd},
    {1, 2,  3,  5,  7, 11, 15, kEnd},
    {1, 2,  3,  5,  7, 11, 15, kEnd},
}};

/// By class, q_scale_type and code: from about half the scale in class 0 to twice in class 7.
constexpr uint8_t ActivityCodeMap[8][2][32] = {
    {{ 0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,
       8,  9,  9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16},
     { 0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  6,  7,  8,  9,  9, 10,
      10, 11, 12, 13, 14, 15, 16, 17, 17, 18, 19, 20, 21, 22, 23, 24}},
    {{ 0,  1,  2,  2,  3,  4,  4,  5,  5,  6,  7,  7,  8,  9,  9, 10,
      10, 11, 12, 12, 13, 14, 14, 15, 15, 16, 17, 17, 18, 19, 19, 20},
     { 0,  1,  2,  2,  3,  4,  4,  5,  5,  7,  8,  9,  9, 10, 11, 11,
      12, 13, 14, 16, 17, 17, 18, 19, 19, 20, 22, 23, 24, 25, 26, 26}},
    {{ 0,  1,  2,  3,  3,  4,  5,  6,  6,  7,  8,  9,  9, 10, 11, 12,
      12, 13, 14, 15, 15, 16, 17, 18, 18, 19, 20, 21, 21, 22, 23, 24},
     { 0,  1,  2,  3,  3,  4,  5,  6,  6,  8,  9, 10, 10, 11, 12, 13,
      13, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25, 26, 26, 27, 28}},
    {{ 0,  1,  2,  3,  4,  5,  6,  7,  7,  8,  9, 10, 11, 12, 13, 14,
      14, 15, 16, 17, 18, 19, 20, 21, 21, 22, 23, 24, 25, 26, 27, 28},
     { 0,  1,  2,  3,  4,  5,  6,  7,  7,  9, 10, 11, 11, 12, 13, 14,
      15, 17, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
    {{ 0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,
      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31},
     { 0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,
      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
    {{ 0,  2,  3,  4,  6,  7,  8, 10, 11, 12, 14, 15, 16, 18, 19, 20,
      22, 23, 24, 26, 27, 28, 30, 31, 31, 31, 31, 31, 31, 31, 31, 31},
     { 0,  2,  3,  4,  6,  7,  8,  9, 10, 11, 12, 14, 15, 16, 17, 18,
      18, 20, 21, 22, 24, 25, 25, 26, 27, 28, 29, 31, 31, 31, 31, 31}},
    {{ 0,  2,  4,  5,  7,  9, 10, 12, 14, 15, 17, 19, 20, 22, 24, 25,
      27, 29, 30, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31},
     { 0,  2,  4,  5,  7,  9,  9, 10, 11, 13, 14, 16, 17, 18, 19, 20,
      20, 22, 24, 25, 26, 27, 27, 28, 29, 31, 31, 31, 31, 31, 31, 31}},
    {{ 0,  2,  4,  6,  8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30,
      31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31},
     { 0,  2,  4,  6,  8,  9, 10, 11, 12, 14, 16, 17, 18, 19, 20, 21,
      22, 24, 25, 26, 27, 28, 29, 30, 31, 31, 31, 31, 31, 31, 31, 31}},
};
// clang-format on

constexpr QuantiserPattern kEveryCode{kAllCodes, 15, kBisectionSteps};
// Sixteen codes need one halving step less. From index 7, code 15, steps of 4, 2 and 1 span
// indices 0 to 14; kEveryCode spans 0 to 30 from index 15, code 16.
constexpr QuantiserPattern kEveryOtherCode{kOddCodes, 7, std::span(kBisectionSteps).subspan(1)};

struct PatternChoice {
  const QuantiserPattern* pattern;
  bool firstRowSearch;
};

// ChoosePattern picks entries by position, so their order matters.
constexpr PatternChoice QuantiserPatternTable[] = {
    {nullptr, false},
    {&kEveryCode, false},
    {&kEveryCode, true},
    {&kEveryOtherCode, true},
};

const PatternChoice& ChoosePattern(const FormatRecord& format, const ControlRecord& control) {
  if (!IsQuantiserPatternMode(control)) return QuantiserPatternTable[0];
  return QuantiserPatternTable[format.quantiserPatternSelector == 4 ? 3 : 2];
}

/// A ladder should start no lower than this: a little below the estimate.
int LowestUsefulCode(FieldCodingParameters field, uint32_t estimatedCode) {
  // Nonlinear codes are unevenly spaced, so the margin of 3 is taken from the scale and the result
  // turned back into a code. Raising the scale to at least 4 first keeps the unsigned subtraction
  // from going below 1.
  if (field.dctPrecision == 0 && field.qScaleType) {
    return static_cast<int>(
        SmallestCodeReaching(std::max(QuantiserScale(estimatedCode, true), 4u) - 3, true));
  }
  // The margin grows with precision: estimate 10 gives scale 17 at dctPrecision 0 and 8 at 2,
  // hence codes 8 and 4 unless MinimumScale is higher. The arithmetic is signed because a small
  // estimate can go negative before the maximum catches it.
  const int scale = 2 * static_cast<int>(estimatedCode) - (3 << field.dctPrecision);
  return std::max(static_cast<int>(MinimumScale(field.dctPrecision)), scale) / 2;
}

}  // namespace

const QuantiserPattern* GetQuantiserPattern(const FormatRecord& format,
                                            const ControlRecord& control) {
  return ChoosePattern(format, control).pattern;
}

// Gives 31, 16 or 6. No pattern may grow beyond kMaxLadderLength, which sizes the array of lengths
// in CBitAllocate::Row.
uint32_t GetQuantiserPatternLength(const FormatRecord& format, const ControlRecord& control) {
  const QuantiserPattern* pattern = GetQuantiserPattern(format, control);
  return pattern ? static_cast<uint32_t>(pattern->codes.size()) : kLadderLength;
}

bool IsFirstRowSearch(const FormatRecord& format, const ControlRecord& control) {
  return ChoosePattern(format, control).firstRowSearch;
}

CodeLadder ChooseLadder(const FormatRecord& format, FieldCodingParameters field,
                        uint32_t estimatedCode) {
  const uint32_t precisionClass = 3 - field.dctPrecision;
  const uint32_t ladderSet = format.spareFlag1;
  // Class 0 has one row whatever the ladder set. An index past the table makes at() throw.
  const CodeLadder row =
      CodeLadderTable.at(precisionClass == 0 ? 0 : precisionClass + 2 * ladderSet);
  const int lowest = LowestUsefulCode(field, estimatedCode);
  // Moves on while the first code is too fine or the estimate lies above the second. In row 1, 2,
  // 3, 5, 7, 11, 15, 22, 31 with estimate 5 and a lowest code up to 3, it stops at 3, 5, 7, 11,
  // 15, 22. At the row's end it stops even if the estimate is still higher.
  size_t k = 0;
  while (row[k + kLadderLength] != kEnd && (row[k] < lowest || estimatedCode > row[k + 1])) ++k;
  return row.subspan(k, kLadderLength);
}

// Class 4 leaves codes unchanged. Linear code 20 becomes 10 in class 0 and saturates at 31 in
// class 7; nonlinear code 20 becomes 14 in class 0. The indices are not checked: aqClass must be
// below 8 and code below 32. A nonzero code never becomes 0.
uint32_t AdaptCode(uint32_t code, uint32_t aqClass, bool nonLinear) {
  return ActivityCodeMap[aqClass][nonLinear][code];
}

}  // namespace quarn_ostel_zi4dov_encoder
