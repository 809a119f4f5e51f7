// The values that FormatTable is composed from. A family is the formats that share a raster, a kind
// of sample and the bits of a picture, and with these their tuning; its members differ in timing.
// FormatRecord says what the values mean.
#pragma once

#include <array>
#include <cstdint>

#include "records/FormatRecord.h"
#include "records/IntraMatrix.h"

namespace quarn_ostel_zi4dov_encoder::format_families {

// Builds the constant tuning of each group of formats out of small shared parts: raster, samples,
// matrix, activity, analysis and bit targets. A Family holds copies of its parts, and
// FormatTable.cpp joins a Family to a timing and spreads its values over the fields of a
// FormatRecord. Several parts serve more than one family, so a change to one constant reaches each
// format whose family names it. The parts are initialised by position, so the order of a struct's
// members is part of their meaning.
struct Raster {
  uint32_t pixelsPerLine;
  uint32_t pictureLines;
  // Times `unitRows` this is at least the number of 16 x 16 macroblocks: 180 x 20 = 3600 for 1280
  // x 720, and 218 x 40 = 8720 for the 8704 of 2048 x 1080.
  uint32_t unitsPerRow;
  uint32_t unitRows;
  uint32_t shuffleRowFactor;  ///< Coprime with the number of slots of the macroblock order.
};

inline constexpr Raster k1280x720{1280, 720, 180, 20, 49};
inline constexpr Raster k1920x1080{1920, 1080, 204, 40, 49};
inline constexpr Raster k2048x1080{2048, 1080, 218, 40, 49};
inline constexpr Raster k2048x1080InOneRow{2048, 1080, 8704, 1, 49};
// A picture of 1556 lines takes 98 macroblock rows of 128, or 12544 = 256 x 49 macroblocks. The
// factor 49 of the other rasters shares a divisor with that number; 27 does not.
inline constexpr Raster k2048x1556{2048, 1556, 314, 40, 27};

struct Samples {
  bool isRGB;
  uint32_t bitDepth;
  uint16_t fillValue;
  uint16_t colourFillValue;
  uint32_t macroblockBitLimit;
};

// Colour is filled with 512, the middle of the 10-bit range, where a colour difference of zero
// lies. RGB has no such component, so its fill values are alike.
inline constexpr Samples kYCbCr10{false, 10, 64, 512, 5632};
inline constexpr Samples kRgb10{true, 10, 64, 64, 9856};
inline constexpr Samples kRgb12{true, 12, 256, 256, 10313};

// The default matrices, from the flattest to the steepest.
inline constexpr IntraMatrix kFlatMatrix =
    MakeBandedMatrix({32, 32, 32, 32, 32, 32, 32, 32, 32, 32});
// Shared by kHdRgb10 and kFullAperture, although the second spends twice the bits on a picture.
inline constexpr IntraMatrix kRgb10Matrix =
    MakeBandedMatrix({32, 36, 40, 44, 50, 56, 64, 72, 80, 90});
inline constexpr IntraMatrix kLow720Matrix =
    MakeBandedMatrix({44, 52, 60, 69, 83, 98, 119, 142, 165, 196});
inline constexpr IntraMatrix k2kRgb10Matrix =
    MakeBandedMatrix({47, 57, 67, 78, 95, 113, 139, 167, 197, 237});
inline constexpr IntraMatrix kLowHdMatrix =
    MakeBandedMatrix({49, 59, 69, 81, 99, 119, 147, 178, 210, 254});
// Also the matrix of k2kYCbCrLow, whose samples are 10-bit YCbCr, so a change here is not confined
// to 12-bit RGB.
inline constexpr IntraMatrix kRgb12Matrix =
    MakeBandedMatrix({50, 60, 71, 83, 103, 123, 153, 186, 221, 255});
inline constexpr IntraMatrix kNonTapeMatrix =
    MakeBandedMatrix({54, 67, 80, 95, 119, 145, 184, 226, 255, 255});

// MapActivityClass looks at the count of the first zone alone, so a second zone lowers classes
// only beside a first one that is used.
struct ColourZone {
  std::array<uint16_t, 3> low{};
  std::array<uint16_t, 3> high{};
  uint8_t count = 0;  ///< 0 for a zone that is not used.
};

inline constexpr ColourZone kSkinZone{{416, 384, 560}, {896, 496, 688}, 64};
inline constexpr ColourZone kWideSkinZone{{288, 384, 560}, {896, 544, 688}, 64};
// The upper limit of component 2 is the largest 10-bit value, so the zone is open on that side.
inline constexpr ColourZone kRedZone{{128, 128, 640}, {384, 448, 1023}, 64};

struct Activity {
  uint8_t strength;
  std::array<uint8_t, 4> reference;
  uint8_t highestClass = 7;  ///< Measured classes above it are mapped to it.
  /// In either zone a macroblock drops by one class, unless its class is above the highest.
  std::array<ColourZone, 2> zones{};
};

inline constexpr Activity kRgbActivity{3, {4, 8, 16, 32}};
// Measured classes 6 and 7 become 5 here, while kRgbActivity keeps them.
inline constexpr Activity k2kRgbActivity{3, {4, 8, 16, 32}, 5};
inline constexpr Activity kLowActivity{3, {3, 7, 13, 29}, 4, {kWideSkinZone, kRedZone}};
/// For pictures of about half the samples: fields, and 720 lines.
inline constexpr Activity kLowFieldActivity{3, {4, 8, 14, 28}, 4, {kSkinZone, kRedZone}};
// With strength 0, here and in the constants below, IsAdaptiveQuantisation is false for the
// format. The references and the class map are still written to its first-bank record.
inline constexpr Activity kHighRgbActivity{0, {5, 10, 20, 32}};
inline constexpr Activity kHighRgbFieldActivity{0, {4, 5, 10, 20}};
inline constexpr Activity kYCbCrActivity{0, {4, 8, 16, 32}};
inline constexpr Activity k720Activity{0, {8, 20, 40, 64}};
inline constexpr Activity kRgb12Activity{0, {26, 50, 98, 255}};
inline constexpr Activity k2kHighRgb12Activity{0, {23, 46, 92, 230}};
inline constexpr Activity kFullApertureActivity{0, {3, 7, 12, 28}};

/// The three thresholds between activity levels: one code, at three consecutive shifts.
struct ActivityThresholds {
  // The shifts are this, one more and two more, so each threshold is twice the one before. With
  // {1, 4} they are 2, 4 and 8 times the scale of code 4; with {0, 19} they are 1, 2 and 4 times
  // that of code 19.
  uint8_t firstShift;
  uint8_t code;
};

struct Analysis {
  // Reaches first-bank records only; those of the second bank hold 2 for every family.
  uint8_t statisticScale;
  std::array<uint32_t, 6> statisticLimits;
  std::array<uint32_t, 4> precisionClassThreshold;
  std::array<int32_t, 5> quantiserCodeAdjust;
  ActivityThresholds activityThresholds;
};

inline constexpr std::array<int32_t, 5> kAsEstimated{0, 0, 0, 0, 0};
// A lower code quantises more finely. Class 0 keeps its estimate, class 1 loses two and the rest
// one, so an estimate of 12 in class 1 becomes 10.
inline constexpr std::array<int32_t, 5> kFiner{0, -2, -1, -1, -1};

/// The bits of a unit row.
struct RowTargets {
  // Times the raster's `unitRows` this stays below the family's `pictureBits`: for kHdYCbCr,
  // 358428 x 40 = 14337120 of 15000000. A raster with more rows needs smaller targets.
  uint32_t decided;
  // Copied to all four activity levels. In each family below it is lower than `decided`.
  uint32_t undecided;
  // Used by second-bank records only. It equals `decided` except in k2kRgb10.
  uint32_t pattern;
};

/// What depends on whether the pictures are progressive or interlaced.
struct ScanTuning {
  Activity activity{};
  uint8_t pairTableIndex = 0;
};

struct Family {
  Raster raster;
  Samples samples;
  // The bit rate and the quality mode are derived from this. Keep it a multiple of 400, or the
  // division in MakeSharedRecord drops bits.
  uint32_t pictureBits;
  FormatClass formatClass;
  RowTargets rowTargets;
  IntraMatrix matrix;
  Analysis analysis;
  ScanTuning progressive;
  // A family that leaves this out may be given progressive timings only. An interlaced one would
  // take the empty default, with reference activities of 0.
  ScanTuning interlaced{};
  // Applied to all four precisions. A value of 8 makes the AC rounding offset 24 instead of 32.
  uint8_t acRoundingReduction = 0;
  // Set by kHdRgb10 alone: its second-bank records leave the analysis on, where those of other
  // families force the class, the scale type and the quantiser code.
  bool analysedInPatternMode = false;
};

// Families named "Low" spend half the bits of their plain namesakes, those named "High" twice as
// many.

inline constexpr Family k720YCbCr{
    .raster = k1280x720,
    .samples = kYCbCr10,
    .pictureBits = 7'500'000,
    .formatClass = kClassTape,
    .rowTargets = {358980, 352656, 358980},
    .matrix = kFlatMatrix,
    .analysis = {2, {313, 625, 625, 348, 696, 696}, {24, 84, 208, 0}, kFiner, {1, 4}},
    .progressive = {k720Activity, 7},
};

// At 60 pictures a second the rate is 9375 x 60 = 562500 units, the highest that IsLowBitRate
// accepts, so each timing of this family counts as low.
inline constexpr Family k720YCbCrLow{
    .raster = k1280x720,
    .samples = kYCbCr10,
    .pictureBits = 3'750'000,
    .formatClass = kClassExtendedTape,
    .rowTargets = {175416, 172536, 175416},
    .matrix = kLow720Matrix,
    .analysis = {4, {605, 1210, 1210, 406, 1210, 1210}, {12, 50, 112, 0}, kAsEstimated, {1, 4}},
    .progressive = {kLowFieldActivity, 7},
    .acRoundingReduction = 8,
};

inline constexpr Family kHdYCbCr{
    .raster = k1920x1080,
    .samples = kYCbCr10,
    .pictureBits = 15'000'000,
    .formatClass = kClassTape,
    .rowTargets = {358428, 352104, 358428},
    .matrix = kFlatMatrix,
    .analysis = {2, {431, 862, 862, 399, 798, 798}, {24, 84, 208, 0}, kAsEstimated, {1, 4}},
    .progressive = {kYCbCrActivity, 6},
    .interlaced = {kYCbCrActivity, 7},
};

// A picture takes 18750 units, so 30 a second give 562500 and still pass IsLowBitRate. At 50 a
// second the result is 937500, and the format does not count as low in spite of its family.
inline constexpr Family kHdYCbCrLow{
    .raster = k1920x1080,
    .samples = kYCbCr10,
    .pictureBits = 7'500'000,
    .formatClass = kClassExtendedTape,
    .rowTargets = {174216, 170952, 174216},
    .matrix = kLowHdMatrix,
    .analysis = {4, {548, 1096, 1096, 368, 1096, 1096}, {12, 50, 112, 0}, kAsEstimated, {1, 4}},
    .progressive = {kLowActivity, 6},
    .interlaced = {kLowFieldActivity, 7},
    .acRoundingReduction = 8,
};

inline constexpr Family kHdRgb10{
    .raster = k1920x1080,
    .samples = kRgb10,
    .pictureBits = 15'000'000,
    .formatClass = kClassTape,
    .rowTargets = {358428, 352104, 358428},
    .matrix = kRgb10Matrix,
    .analysis = {2, {635, 635, 635, 104, 104, 104}, {0, 0, 208, 208}, kAsEstimated, {0, 19}},
    .progressive = {kRgbActivity, 7},
    .interlaced = {kRgbActivity, 0},
    .analysedInPatternMode = true,
};

inline constexpr Family kHdRgb10High{
    .raster = k1920x1080,
    .samples = kRgb10,
    .pictureBits = 30'000'000,
    .formatClass = kClassTape,
    .rowTargets = {727056, 712569, 727056},
    .matrix = kFlatMatrix,
    .analysis = {1, {190, 190, 190, 144, 144, 144}, {24, 84, 208, 448}, kFiner, {1, 8}},
    .progressive = {kHighRgbActivity, 7},
    .interlaced = {kHighRgbFieldActivity, 0},
};

inline constexpr Family kHdRgb12High{
    .raster = k1920x1080,
    .samples = kRgb12,
    .pictureBits = 30'000'000,
    .formatClass = kClassExtendedTape,
    .rowTargets = {727260, 720732, 727260},
    .matrix = kRgb12Matrix,
    .analysis = {1, {35, 35, 35, 24, 24, 24}, {20, 54, 72, 0}, kFiner, {1, 8}},
    .progressive = {kRgb12Activity, 7},
    .interlaced = {kRgb12Activity, 0},
};

inline constexpr Family k2kYCbCr{
    .raster = k2048x1080,
    .samples = kYCbCr10,
    .pictureBits = 15'000'000,
    .formatClass = kClassExtendedTape,
    .rowTargets = {357900, 350956, 357900},
    .matrix = kFlatMatrix,
    .analysis = {2, {440, 866, 866, 408, 812, 812}, {28, 88, 208, 0}, kAsEstimated, {1, 4}},
    .progressive = {kYCbCrActivity, 6},
};

inline constexpr Family k2kYCbCrLow{
    .raster = k2048x1080,
    .samples = kYCbCr10,
    .pictureBits = 7'500'000,
    .formatClass = kClassExtendedTape,
    .rowTargets = {173500, 170028, 173500},
    .matrix = kRgb12Matrix,
    .analysis = {4, {710, 1240, 1240, 540, 1050, 1050}, {16, 64, 128, 0}, kAsEstimated, {1, 4}},
    .progressive = {kLowActivity, 6},
    .acRoundingReduction = 8,
};

inline constexpr Family k2kRgb10{
    .raster = k2048x1080,
    .samples = kRgb10,
    .pictureBits = 15'000'000,
    .formatClass = kClassExtendedTape,
    .rowTargets = {357916, 350956, 357900},
    .matrix = k2kRgb10Matrix,
    .analysis = {2, {725, 725, 725, 200, 200, 200}, {32, 64, 208, 0}, kAsEstimated, {0, 19}},
    .progressive = {k2kRgbActivity, 7},
};

inline constexpr Family k2kRgb10High{
    .raster = k2048x1080,
    .samples = kRgb10,
    .pictureBits = 30'000'000,
    .formatClass = kClassExtendedTape,
    .rowTargets = {726544, 719584, 726544},
    .matrix = kFlatMatrix,
    .analysis = {1, {86, 86, 86, 68, 68, 68}, {18, 50, 88, 0}, kFiner, {1, 8}},
    .progressive = {kHighRgbActivity, 7},
};

// The grid has a single row, so the row targets cover the whole picture: 14316640 is 40 x 357916,
// the total that k2kRgb10 spreads over 40 rows. Raster and targets must change together.
inline constexpr Family k2kRgb12{
    .raster = k2048x1080InOneRow,
    .samples = kRgb12,
    .pictureBits = 15'000'000,
    .formatClass = kClassNonTape,
    .rowTargets = {14316640, 14038240, 14316640},
    .matrix = kNonTapeMatrix,
    .analysis = {2, {310, 310, 310, 120, 120, 120}, {24, 64, 176, 0}, kFiner, {1, 8}},
    .progressive = {kRgb12Activity, 7},
};

// Not of the non-tape class, so unlike k2kRgb12 its first-bank records keep the estimated
// quantiser code.
inline constexpr Family k2kRgb12High{
    .raster = k2048x1080,
    .samples = kRgb12,
    .pictureBits = 30'000'000,
    .formatClass = kClassExtendedTape,
    .rowTargets = {726544, 719584, 726544},
    .matrix = kRgb12Matrix,
    .analysis = {1, {27, 27, 27, 32, 32, 32}, {20, 52, 68, 0}, kFiner, {1, 8}},
    .progressive = {k2kHighRgb12Activity, 7},
};

// The bits match those of the "High" families but serve 12544 macroblocks instead of 8704 at 2048
// x 1080, which is about 2392 bits each against 3447.
inline constexpr Family kFullAperture{
    .raster = k2048x1556,
    .samples = kRgb10,
    .pictureBits = 30'000'000,
    .formatClass = kClassExtendedTape,
    .rowTargets = {721744, 711712, 721744},
    .matrix = kRgb10Matrix,
    .analysis = {1, {190, 190, 190, 144, 144, 144}, {20, 70, 174, 0}, kFiner, {1, 8}},
    .progressive = {kFullApertureActivity, 7},
};

}  // namespace quarn_ostel_zi4dov_encoder::format_families
