#pragma once

#include <array>
#include <cstdint>

namespace quarn_ostel_zi4dov_encoder {

/// Everything that distinguishes one video format from another. Fields named "spare" are unused,
/// but for `spareFlag1`, which selects the set of code ladders.
struct FormatRecord {
  uint32_t spareWord0;

  // The picture.
  bool is60P;             ///< The picture rate is twice `frameRate`.
  uint32_t frameRate;     ///< 24, 25 or 30.
  bool isFractionalRate;  ///< The rate is divided by 1.001.
  bool isInterlace;
  bool isProgressive;
  bool isRGB;
  bool isHorizontalHalfResolutionColour;
  bool isVerticalHalfResolutionColour;
  uint32_t pictureLines;
  uint32_t pixelsPerLine;
  uint32_t bitDepth;

  // The rate control's grid of coding units.
  uint32_t unitsPerRow;
  uint32_t unitRows;

  // Coding of blocks.
  uint32_t intraDcPrecision;
  uint32_t qualityMode;  ///< 2 for about 30 Mbit a picture, 1 for 15 Mbit or less.
  bool isDpcmAllowed;
  /// For each component: try no Rice parameter but its `fixedDpcmParameter` (1 to 11).
  std::array<bool, 3> fixedDpcmParameterFlag;
  std::array<uint8_t, 3> fixedDpcmParameter;
  uint32_t bitRate;                       ///< In units of 400 bit/s.
  uint16_t fillValue;                     ///< The samples of component 0 beyond the picture's edge.
  uint16_t colourFillValue;               ///< Those of components 1 and 2.
  uint32_t defaultQuantiserRoundingMode;  ///< See GetQuantiserRoundingMode.
  /// For each dct_precision: in rounding mode 1 the AC rounding offset is 32 less this.
  std::array<uint8_t, 4> acRoundingReduction;
  bool secondFieldHeaderFlag;    ///< The bit that closes the second field's picture header.
  uint32_t dctTieRule;           ///< The bit-exact DCT rounds halves 1: away from zero, 2: to even.
  bool endOfBlockAlwaysCounted;  ///< By the non-tape length estimators.
  uint8_t spareFlag0;

  // Structure of the stream.
  uint32_t macroblocksPerSlice;
  uint32_t sliceGroupFactor;  ///< Slices in a group; workers write whole groups.
  bool alwaysSendQuantiser;   ///< Every DCT macroblock carries its quantiser code.
  uint32_t profile;           ///< 0: Simple Studio. Otherwise Core Studio.
  uint32_t level;             ///< 2 to 4.
  uint32_t spareWord1;
  uint32_t spareWord2;
  uint32_t shuffleRowFactor;  ///< The multiplier of the macroblock order's slot mapping.

  // Adaptive quantisation.
  uint8_t aqStrength;  ///< Activity classes in use. 0: only 4. 1: 3 to 4. 2: 2 to 5. 3: 0 to 7.
  /// A field's reference activity is twice `aqReferenceActivity`, not a running average.
  bool aqFixedReference;
  std::array<uint8_t, 4> aqReferenceActivity;  ///< For each activity level.
  std::array<bool, 3> colourZoneEnable;
  std::array<std::array<uint16_t, 3>, 3> colourZoneLow;   ///< [zone][component], inclusive.
  std::array<std::array<uint16_t, 3>, 3> colourZoneHigh;  ///< [zone][component], inclusive.
  /// A macroblock is in a zone when more than this many of its sample triples are.
  std::array<uint8_t, 3> colourZoneCount;
  /// The final class, at 4 x measured class + 2 x in zone 0 + in zone 1 + 16 x in zone 2.
  std::array<uint8_t, 64> activityClassMap;

  // Picture analysis: a field's precision class (dct_precision = 3 - class) and quantiser scale.
  std::array<double, 4> blockSumRatio;  ///< The ratios that the divisibility counts are tested by.
  bool majorityVote;                    ///< The three components decide the class by majority.
  bool forcePrecisionClass;       ///< Fields take `forcedPrecisionClass` and `forcedQScaleType`.
  uint32_t forcedPrecisionClass;  ///< Also every field's initial class.
  bool forceUndecided;            ///< The vote is always undecided.
  bool useSecondStatisticLimits;  ///< Selects set 1 of `statisticScale` and `statisticLimits`.
  std::array<uint8_t, 2> statisticScale;  ///< Used as 256 + value.
  std::array<bool, 6> statisticLimitEnable;
  std::array<std::array<uint32_t, 6>, 2> statisticLimits;
  uint8_t pairTableIndex;  ///< Selects one of the analysis's built-in pairs.
  /// With `forcePrecisionClass` and `useFixedQuantiserCode`: the analysis is not run.
  bool skipAnalysisFlag;
  uint32_t forcedQScaleType;  ///< 0: linear, 1: non-linear. Also every field's initial type.
  /// For classes 0 to 3; 0 disables one. Above the last, class 3 takes the non-linear scale.
  std::array<uint32_t, 4> precisionClassThreshold;
  uint8_t classRiseMargin;  ///< How far above the voted band a field still drops into it.
  uint8_t classFallMargin;  ///< How far below that band it is still lifted into it.
  /// Added to the estimated quantiser code in classes 0 to 3, and in class 3 non-linear.
  std::array<int32_t, 5> quantiserCodeAdjust;
  bool useFixedQuantiserCode;  ///< Every estimate is `fixedQuantiserCode`.
  uint8_t fixedQuantiserCode;  ///< Also the initial estimate.

  // The three thresholds between activity levels, each the quantiser scale of a code (on the
  // non-linear scale or not), shifted left.
  uint8_t activityShift1;
  uint32_t activityNonLinear1;
  uint8_t activityCode1;
  uint8_t activityShift2;
  uint32_t activityNonLinear2;
  uint8_t activityCode2;
  uint8_t activityShift3;
  uint32_t activityNonLinear3;
  uint8_t activityCode3;
  /// A field's statistic has changed when it differs from the previous picture's by more.
  uint8_t activityChangeThreshold;

  // Bit allocation and quantiser search.
  bool subtractHeaderOverhead;  ///< Row targets are reduced by the field's `headerOverhead`.
  uint8_t spareFlag1;           ///< 0 in every format; other values select shorter code ladders.
  /// For each activity level: the bits of a unit row in a field whose vote was undecided.
  std::array<uint32_t, 4> undecidedRowTarget;
  uint32_t rowTarget;                 ///< The bits of a unit row.
  uint32_t patternRowTarget;          ///< The same in quantiser-pattern mode.
  uint32_t quantiserPatternSelector;  ///< The pattern of that mode.
  std::array<uint32_t, 2> headerOverhead;
  uint32_t distributionRepeats;  ///< A row's bits are distributed this many times plus one.
  bool fixedDpcmDirection;       ///< Every macroblock takes `dpcmDirection`.
  uint8_t dpcmDirection;
  bool carryToUnitPlus6;  ///< The bits that a unit leaves over go to the unit six places on.
  bool backSearch;        ///< The back search follows the binary search.

  // The coding class (see GetFormatClass) and the macroblock limiter.
  bool isTapeClass;
  bool isExtendedTapeClass;
  bool useMacroblockLimiter;
  uint8_t spareFlag2;
  uint32_t macroblockBitLimit;
  uint32_t spareWord3;
};

/// The coding classes, which index VariantRecordTable.
enum FormatClass : uint32_t { kClassTape, kClassExtendedTape, kClassNonTape };

constexpr FormatClass GetFormatClass(const FormatRecord& format) {
  if (format.isTapeClass) return kClassTape;
  return format.isExtendedTapeClass ? kClassExtendedTape : kClassNonTape;
}

constexpr bool Is720pYCbCrFormat(const FormatRecord& format) {
  return format.pictureLines == 720 && format.isProgressive && !format.isRGB && format.is60P;
}

constexpr bool IsRgbQualityMode1Format(const FormatRecord& format, uint32_t bitDepth) {
  return format.isRGB && format.bitDepth == bitDepth && format.qualityMode == 1;
}

constexpr bool IsRgb1080TenBitQualityMode1Format(const FormatRecord& format) {
  return format.pictureLines == 1080 && format.pixelsPerLine == 1920 &&
         IsRgbQualityMode1Format(format, 10);
}

/// 225 Mbit/s or less.
constexpr bool IsLowBitRate(const FormatRecord& format) { return format.bitRate <= 562500; }

constexpr bool IsAdaptiveQuantisation(const FormatRecord& format) { return format.aqStrength > 0; }

}  // namespace quarn_ostel_zi4dov_encoder
