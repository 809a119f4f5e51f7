/*
 * Expands families and timings at compile time into FormatTable, which holds each format twice: a
 * first-bank record at its row and a second-bank record kFormatsPerBank rows later.
 * MakeSharedRecord fills what the banks have in common, then each bank's function adds its own
 * fields, and what neither sets stays zero. FormatCodeTable and DefaultIntraMatrixTable are
 * derived from the same kFormats list, so the three agree on row numbers. At run time
 * FindFormatRow turns a code into a row, and LoadFormatRecord copies the record at that row.
 */
#include "records/FormatTable.h"

#include <algorithm>

#include "records/FormatFamilies.h"

namespace quarn_ostel_zi4dov_encoder {

namespace {

using namespace format_families;

struct Timing {
  // For an interlaced timing this counts whole frames, not fields, so k25i has 25 and does not get
  // `is60P`.
  uint32_t pictureRate;
  bool isInterlace;
  bool isFractionalRate;
};

// Named by whole pictures a second; the "Slow" rates are divided by 1.001.
constexpr Timing k24p{24, false, false};
constexpr Timing k25p{25, false, false};
constexpr Timing k30p{30, false, false};
constexpr Timing k50p{50, false, false};
constexpr Timing k60p{60, false, false};
constexpr Timing k25i{25, true, false};
constexpr Timing k30i{30, true, false};
constexpr Timing k24pSlow{24, false, true};
constexpr Timing k30pSlow{30, false, true};
constexpr Timing k60pSlow{60, false, true};
constexpr Timing k30iSlow{30, true, true};

// An entry's position in kFormats is its row number in the tables below, so inserting or moving
// one renumbers the rows that FindFormatRow returns.
struct Format {
  uint32_t code;
  // A reference cannot be left without an initialiser, so a kFormats list shorter than
  // kFormatsPerBank does not compile.
  const Family& family;
  Timing timing;
  uint32_t level;
};

// Entries with this code stay out of FormatCodeTable: FindFormatRow cannot return their rows, but
// LoadFormatRecord still serves them by number. It must stay equal to the zero code of an unfilled
// table row, which the static_assert tests for.
constexpr uint32_t kNoCode = 0;

// clang-format off
constexpr Format kFormats[kFormatsPerBank] = {
  // code     family          timing    level   row
    {508,     kHdRgb10,       k50p,     4},  // 0
    {kNoCode, kHdRgb10,       k60p,     4},  // 1
    {301,     kHdRgb10,       k24p,     3},  // 2
    {302,     kHdRgb10,       k25p,     3},  // 3
    {304,     kHdRgb10,       k30p,     3},  // 4
    {305,     kHdRgb10,       k25i,     3},  // 5
    {307,     kHdRgb10,       k30i,     3},  // 6
    {501,     kHdRgb10High,   k24p,     3},  // 7
    {502,     kHdRgb10High,   k25p,     3},  // 8
    {504,     kHdRgb10High,   k30p,     3},  // 9
    {505,     kHdRgb10High,   k25i,     3},  // 10
    {507,     kHdRgb10High,   k30i,     3},  // 11
    {400,     kHdYCbCr,       k50p,     4},  // 12
    {kNoCode, kHdYCbCr,       k60p,     4},  // 13
    {101,     kHdYCbCr,       k24p,     2},  // 14
    {102,     kHdYCbCr,       k25p,     2},  // 15
    {104,     kHdYCbCr,       k30p,     2},  // 16
    {105,     kHdYCbCr,       k25i,     2},  // 17
    {107,     kHdYCbCr,       k30i,     2},  // 18
    {108,     k720YCbCr,      k50p,     2},  // 19
    {kNoCode, k720YCbCr,      k60p,     2},  // 20
    {106,     kHdYCbCr,       k30iSlow, 2},  // 21
    {100,     kHdYCbCr,       k24pSlow, 2},  // 22
    {103,     kHdYCbCr,       k30pSlow, 2},  // 23
    {109,     k720YCbCr,      k60pSlow, 2},  // 24
    {300,     kHdRgb10,       k24pSlow, 3},  // 25
    {303,     kHdRgb10,       k30pSlow, 3},  // 26
    {306,     kHdRgb10,       k30iSlow, 3},  // 27
    {401,     kHdYCbCr,       k60pSlow, 4},  // 28
    {509,     kHdRgb10,       k60pSlow, 4},  // 29
    {205,     kHdYCbCrLow,    k25i,     2},  // 30
    {206,     kHdYCbCrLow,    k30iSlow, 2},  // 31
    {207,     kHdYCbCrLow,    k30i,     2},  // 32
    {200,     kHdYCbCrLow,    k24pSlow, 2},  // 33
    {201,     kHdYCbCrLow,    k24p,     2},  // 34
    {202,     kHdYCbCrLow,    k25p,     2},  // 35
    {203,     kHdYCbCrLow,    k30pSlow, 2},  // 36
    {204,     kHdYCbCrLow,    k30p,     2},  // 37
    {208,     k720YCbCrLow,   k50p,     2},  // 38
    {209,     k720YCbCrLow,   k60pSlow, 2},  // 39
    {kNoCode, k720YCbCrLow,   k60p,     2},  // 40
    {111,     kHdYCbCrLow,    k50p,     4},  // 41
    {112,     kHdYCbCrLow,    k60pSlow, 4},  // 42
    {kNoCode, kHdYCbCrLow,    k60p,     4},  // 43
    {500,     kHdRgb10High,   k24pSlow, 3},  // 44
    {503,     kHdRgb10High,   k30pSlow, 3},  // 45
    {506,     kHdRgb10High,   k30iSlow, 3},  // 46
    {611,     kHdRgb10High,   k50p,     4},  // 47
    {612,     kHdRgb10High,   k60pSlow, 4},  // 48
    {613,     kHdRgb10High,   k60p,     4},  // 49
    {1000,    kHdRgb12High,   k24pSlow, 3},  // 50
    {1001,    kHdRgb12High,   k24p,     3},  // 51
    {1002,    kHdRgb12High,   k25p,     3},  // 52
    {1003,    kHdRgb12High,   k30pSlow, 3},  // 53
    {1004,    kHdRgb12High,   k30p,     3},  // 54
    {1005,    kHdRgb12High,   k25i,     3},  // 55
    {1006,    kHdRgb12High,   k30iSlow, 3},  // 56
    {1007,    kHdRgb12High,   k30i,     3},  // 57
    {1111,    kHdRgb12High,   k50p,     4},  // 58
    {1112,    kHdRgb12High,   k60pSlow, 4},  // 59
    {1113,    kHdRgb12High,   k60p,     4},  // 60
    {700,     k2kRgb10,       k24pSlow, 4},  // 61
    {701,     k2kRgb10,       k24p,     4},  // 62
    {702,     k2kRgb10,       k25p,     4},  // 63
    {800,     k2kRgb10High,   k24pSlow, 4},  // 64
    {801,     k2kRgb10High,   k24p,     4},  // 65
    {802,     k2kRgb10High,   k25p,     4},  // 66
    {1200,    k2kRgb12,       k24pSlow, 4},  // 67
    {1201,    k2kRgb12,       k24p,     4},  // 68
    {1202,    k2kRgb12,       k25p,     4},  // 69
    {1300,    k2kRgb12High,   k24pSlow, 4},  // 70
    {1301,    k2kRgb12High,   k24p,     4},  // 71
    {1302,    k2kRgb12High,   k25p,     4},  // 72
    {900,     kFullAperture,  k24pSlow, 4},  // 73
    {901,     kFullAperture,  k24p,     4},  // 74
    {902,     kFullAperture,  k25p,     4},  // 75
    {kNoCode, k2kYCbCrLow,    k50p,     4},  // 76
    {kNoCode, k2kYCbCrLow,    k60pSlow, 4},  // 77
    {kNoCode, k2kYCbCr,       k50p,     4},  // 78
    {kNoCode, k2kYCbCr,       k60pSlow, 4},  // 79
};
// clang-format on

constexpr void SetCommonValues(FormatRecord& record) {
  record.isDpcmAllowed = true;
  // `dpcmDirection` is left at 0, so every macroblock takes direction 0.
  record.fixedDpcmDirection = true;
  // The families' `acRoundingReduction` counts only in rounding mode 1, so it depends on this
  // default.
  record.defaultQuantiserRoundingMode = 1;
  record.dctTieRule = 2;
  record.spareFlag0 = 1;
  record.blockSumRatio = {16.0, 16.0, 16.0, 2.0};
  record.statisticLimitEnable.fill(true);
  record.classRiseMargin = 5;
  record.classFallMargin = 5;
  record.activityChangeThreshold = 10;
}

constexpr void SetTiming(FormatRecord& record, const Timing& timing) {
  record.is60P = timing.pictureRate > 30;
  // Reads the flag set on the line before. A rate of 50 gives true and 25, while 30 gives false
  // and 30.
  record.frameRate = record.is60P ? timing.pictureRate / 2 : timing.pictureRate;
  record.isFractionalRate = timing.isFractionalRate;
  record.isInterlace = timing.isInterlace;
  record.isProgressive = !timing.isInterlace;
}

constexpr void SetRaster(FormatRecord& record, const Raster& raster) {
  record.pixelsPerLine = raster.pixelsPerLine;
  record.pictureLines = raster.pictureLines;
  record.unitsPerRow = raster.unitsPerRow;
  record.unitRows = raster.unitRows;
  record.shuffleRowFactor = raster.shuffleRowFactor;
}

constexpr void SetSamples(FormatRecord& record, const Samples& samples) {
  record.isRGB = samples.isRGB;
  // YCbCr formats are therefore 4:2:2, since the flag for vertical half resolution stays false in
  // every record.
  record.isHorizontalHalfResolutionColour = !samples.isRGB;
  record.bitDepth = samples.bitDepth;
  record.fillValue = samples.fillValue;
  record.colourFillValue = samples.colourFillValue;
  record.macroblockBitLimit = samples.macroblockBitLimit;
}

// Serves the non-tape class in both banks and the second-bank records that skip the analysis. The
// flag and the code belong together: without the flag, the code is only the initial estimate.
constexpr void FixQuantiserCode(FormatRecord& record) {
  record.useFixedQuantiserCode = true;
  record.fixedQuantiserCode = 16;
}

constexpr void SetClass(FormatRecord& record, FormatClass formatClass) {
  const bool nonTape = formatClass == kClassNonTape;
  // True for the tape class too. GetFormatClass tests `isTapeClass` first, and only the first bank
  // sets that, so a kClassTape family counts as kClassTape in the first bank and as
  // kClassExtendedTape in the second.
  record.isExtendedTapeClass = !nonTape;
  // 128 macroblocks of 16 pixels span 2048 pixels, the width of the only non-tape family, so there
  // a slice is a full macroblock row.
  record.macroblocksPerSlice = nonTape ? 128 : 1;
  record.sliceGroupFactor = nonTape ? 1 : 2;
  record.endOfBlockAlwaysCounted = nonTape;
  if (nonTape) FixQuantiserCode(record);
}

constexpr void SetAnalysis(FormatRecord& record, const Analysis& analysis) {
  // Both sets receive the same limits, so `useSecondStatisticLimits` would make no difference to
  // them. The scale is left to the bank functions, because the banks differ in it.
  record.statisticLimits.fill(analysis.statisticLimits);
  record.precisionClassThreshold = analysis.precisionClassThreshold;
  record.quantiserCodeAdjust = analysis.quantiserCodeAdjust;
  const auto [firstShift, code] = analysis.activityThresholds;
  record.activityShift1 = firstShift;
  record.activityShift2 = firstShift + 1;
  record.activityShift3 = firstShift + 2;
  // The `activityNonLinear` fields stay 0, so the three thresholds are taken from the linear
  // scale.
  record.activityCode1 = record.activityCode2 = record.activityCode3 = code;
}

// Four entries for each measured class: in neither zone, in zone 1, in zone 0, in both. The second
// half of the map repeats the classes without regard to the zones.
constexpr uint8_t MapActivityClass(const Activity& activity, uint32_t index) {
  // With kLowActivity, index 18 is 4 x 4 + 2, class 4 in zone 0, and gives 3. Index 50 is 32
  // higher: the modulo yields class 4 again, and no zone lowers it.
  const uint8_t measured = index / 4 % 8;
  // Comes before the zone test so that a class is not lowered twice: with a highest class of 4, a
  // measured 5 inside a zone gives 4, not 3.
  if (measured > activity.highestClass) return activity.highestClass;
  const bool inZone = activity.zones[0].count != 0 && index < 32 && index % 4 != 0;
  // Class 0 has nothing below it; subtracting there would wrap to 255 in the 8-bit result.
  return inZone && measured > 0 ? measured - 1 : measured;
}

// Called for the first bank only. In second-bank records the strength, the zones and the class map
// stay zero, so adaptive quantisation is off.
constexpr void SetActivity(FormatRecord& record, const Activity& activity) {
  record.aqStrength = activity.strength;
  record.aqFixedReference = true;
  record.aqReferenceActivity = activity.reference;
  // An Activity has two zones and the record three; the third stays disabled.
  for (uint32_t zone = 0; zone < activity.zones.size(); ++zone) {
    record.colourZoneEnable[zone] = activity.zones[zone].count != 0;
    record.colourZoneLow[zone] = activity.zones[zone].low;
    record.colourZoneHigh[zone] = activity.zones[zone].high;
    record.colourZoneCount[zone] = activity.zones[zone].count;
  }
  for (uint32_t index = 0; index < record.activityClassMap.size(); ++index) {
    record.activityClassMap[index] = MapActivityClass(activity, index);
  }
}

constexpr const ScanTuning& GetScanTuning(const Format& format) {
  return format.timing.isInterlace ? format.family.interlaced : format.family.progressive;
}

/// The fields in which the two banks agree.
constexpr FormatRecord MakeSharedRecord(const Format& format) {
  const Family& family = format.family;
  // The braces matter: the setters write only some of the fields, and the rest, such as `profile`,
  // rely on being zero.
  FormatRecord record{};
  SetCommonValues(record);
  SetTiming(record, format.timing);
  SetRaster(record, family.raster);
  SetSamples(record, family.samples);
  SetClass(record, family.formatClass);
  SetAnalysis(record, family.analysis);
  // For kHdYCbCr at 24 pictures a second, 15'000'000 / 400 = 37500, times 24 = 900000 units, or
  // 360 Mbit/s. The divisor 1.001 is not applied, so k24pSlow gets the same value.
  record.bitRate = family.pictureBits / 400 * format.timing.pictureRate;
  record.qualityMode = family.pictureBits > 15'000'000 ? 2 : 1;
  record.acRoundingReduction.fill(family.acRoundingReduction);
  record.level = format.level;
  record.pairTableIndex = GetScanTuning(format).pairTableIndex;
  return record;
}

// Rows aim at `rowTarget` or, after an undecided vote, at `undecidedRowTarget`. The fields of
// quantiser-pattern mode stay 0.
constexpr FormatRecord MakeFirstBankRecord(const Format& format) {
  const Family& family = format.family;
  FormatRecord record = MakeSharedRecord(format);
  SetActivity(record, GetScanTuning(format).activity);
  record.majorityVote = true;
  record.statisticScale.fill(family.analysis.statisticScale);
  record.undecidedRowTarget.fill(family.rowTargets.undecided);
  record.rowTarget = family.rowTargets.decided;
  // One less than the number of passes, so the bits of a row are distributed six times.
  record.distributionRepeats = 5;
  record.backSearch = true;
  record.isTapeClass = family.formatClass == kClassTape;
  record.useMacroblockLimiter = true;
  return record;
}

// The bank for quantiser-pattern mode: only `patternRowTarget` is filled, and `rowTarget` and
// `undecidedRowTarget` stay 0.
constexpr FormatRecord MakeSecondBankRecord(const Format& format) {
  const Family& family = format.family;
  FormatRecord record = MakeSharedRecord(format);
  record.statisticScale.fill(2);
  if (!family.analysedInPatternMode) {
    // The skip flag takes effect only together with a forced class and a fixed quantiser code, so
    // the assignments of this block must stay together. Class 3 means dct_precision 3 - 3 = 0, and
    // type 1 is the non-linear scale.
    record.skipAnalysisFlag = true;
    record.forcePrecisionClass = true;
    record.forcedPrecisionClass = 3;
    record.forcedQScaleType = 1;
    FixQuantiserCode(record);
  }
  record.patternRowTarget = family.rowTargets.pattern;
  record.quantiserPatternSelector = 5;
  // In the first bank the limiter is on for each format; here only the non-tape class has it.
  record.useMacroblockLimiter = family.formatClass == kClassNonTape;
  return record;
}

}  // namespace

// The size is the number of kFormats entries that have a code, 80 less 9, and must change when a
// coded entry is added or removed.
constexpr std::array<FormatCodeRow, 71> FormatCodeTable = [] {
  std::array<FormatCodeRow, 71> table{};
  auto next = table.begin();
  for (uint32_t row = 0; row < kFormatsPerBank; ++row) {
    // Row 2 gives {301, 2, 82}. Row 1 has no code and does not advance `next`, so the table has no
    // gaps.
    if (kFormats[row].code != kNoCode) *next++ = {kFormats[row].code, row, row + kFormatsPerBank};
  }
  return table;
}();
// Fails when the size is too large, since the last row would then keep code 0. A size too small
// makes the loop write past the end, which is an error in a constant expression.
static_assert(FormatCodeTable.back().code != kNoCode);

constexpr std::array<FormatRecord, kFormatRowCount> FormatTable = [] {
  std::array<FormatRecord, kFormatRowCount> table{};
  for (uint32_t row = 0; row < kFormatsPerBank; ++row) {
    table[row] = MakeFirstBankRecord(kFormats[row]);
    table[row + kFormatsPerBank] = MakeSecondBankRecord(kFormats[row]);
  }
  return table;
}();

constexpr std::array<DefaultIntraMatrices, kFormatRowCount> DefaultIntraMatrixTable = [] {
  std::array<DefaultIntraMatrices, kFormatRowCount> table{};
  for (uint32_t row = 0; row < kFormatRowCount; ++row) {
    // The remainder gives both banks the same matrix: row 82 wraps to entry 2, whose family is
    // kHdRgb10.
    const IntraMatrix& matrix = kFormats[row % kFormatsPerBank].family.matrix;
    table[row] = {matrix, matrix};
  }
  return table;
}();

// Searches from the start because the rows follow kFormats and are not sorted by code. Code 508
// gives row 0, or row 80 for the second bank; an unknown code, 0 included, gives no value.
std::optional<uint32_t> FindFormatRow(uint32_t code, bool secondBank) {
  const auto found = std::ranges::find(FormatCodeTable, code, &FormatCodeRow::code);
  if (found == FormatCodeTable.end()) return std::nullopt;
  return secondBank ? found->secondBankRow : found->firstBankRow;
}

// A row beyond the table leaves `*out` untouched. For a row within it, `out` must point to a
// record, which is overwritten whole.
bool LoadFormatRecord(uint32_t row, FormatRecord* out) {
  if (row >= FormatTable.size()) return false;
  *out = FormatTable[row];
  return true;
}

}  // namespace quarn_ostel_zi4dov_encoder
