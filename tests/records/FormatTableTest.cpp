#include "records/FormatTable.h"

#include <gmock/gmock.h>

#include <boost/crc.hpp>
#include <string>
#include <vector>

#include "records/ControlRecord.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

const FormatRecord& Format(uint32_t code) {
  return FormatTable[FindFormatRow(code, false).value()];
}

template <typename Predicate>
std::vector<uint32_t> CodesWhere(Predicate predicate) {
  std::vector<uint32_t> codes;
  for (const FormatCodeRow& row : FormatCodeTable) {
    if (predicate(FormatTable[row.firstBankRow])) codes.push_back(row.code);
  }
  return codes;
}

template <typename Table>
uint32_t Checksum(const Table& table) {
  boost::crc_32_type crc;
  crc.process_bytes(&table, sizeof table);  // The padding of a static object is zero.
  return crc.checksum();
}

TEST(FormatTable, EachCodeFindsItsOwnRowInEitherBank) {
  for (const FormatCodeRow& row : FormatCodeTable) {
    EXPECT_EQ(FindFormatRow(row.code, false), row.firstBankRow) << row.code;
    EXPECT_EQ(FindFormatRow(row.code, true), row.firstBankRow + 80) << row.code;
  }
  EXPECT_EQ(FindFormatRow(100, false), 22u);
  for (const uint32_t code : {0u, 99u, 110u, 1303u, 0xFFFFFFFFu}) {
    EXPECT_EQ(FindFormatRow(code, false), std::nullopt) << code;
    EXPECT_EQ(FindFormatRow(code, true), std::nullopt) << code;
  }
}

TEST(FormatTable, LoadsEveryRowAndNoneBeyond) {
  FormatRecord format{};
  ASSERT_TRUE(LoadFormatRecord(159, &format));
  EXPECT_EQ(format.patternRowTarget, 357900u);
  EXPECT_FALSE(LoadFormatRecord(160, &format));
  EXPECT_EQ(format.patternRowTarget, 357900u);
}

TEST(FormatTable, CodesNameTheirFormats) {
  const auto describe = [](uint32_t code) {
    const FormatRecord& f = Format(code);
    return (testing::Message() << f.pixelsPerLine << "x" << f.pictureLines
                               << (f.isInterlace ? "i " : "p ") << (f.is60P ? "2x" : "")
                               << f.frameRate << (f.isFractionalRate ? "/1.001" : "")
                               << (f.isRGB ? " RGB" : " YCbCr") << f.bitDepth << " "
                               << f.bitRate / 2500.0 << "M variant "
                               << VariantRecordTable[GetFormatClass(f)].encoderVariant)
        .GetString();
  };
  EXPECT_EQ(describe(100), "1920x1080p 24/1.001 YCbCr10 360M variant 0");
  EXPECT_EQ(describe(208), "1280x720p 2x25 YCbCr10 187.5M variant 1");
  EXPECT_EQ(describe(306), "1920x1080i 30/1.001 RGB10 450M variant 0");
  EXPECT_EQ(describe(902), "2048x1556p 25 RGB10 750M variant 1");
  EXPECT_EQ(describe(1113), "1920x1080p 2x30 RGB12 1800M variant 1");
  EXPECT_EQ(describe(1201), "2048x1080p 24 RGB12 360M variant 2");
}

TEST(FormatTable, GridCoversThePictureAndTargetsFitTheBitRate) {
  for (uint32_t row = 0; row < kFormatRowCount; ++row) {
    const FormatRecord& f = FormatTable[row];
    const uint32_t macroblocks = f.pixelsPerLine / 16 * ((f.pictureLines + 15) / 16);
    EXPECT_GE(f.unitsPerRow * f.unitRows, macroblocks) << row;
    EXPECT_LT(f.unitsPerRow * f.unitRows, macroblocks + f.unitRows) << row;

    const double budget = f.bitRate * 400.0 / (f.is60P ? 2 * f.frameRate : f.frameRate);
    const double target = f.unitRows * (row < kFormatsPerBank ? f.rowTarget : f.patternRowTarget);
    EXPECT_LT(target, budget) << row;
    EXPECT_GT(target, 0.9 * budget) << row;
  }
}

TEST(FormatTable, SecondBankSkipsAnalysisExceptInPlainHdRgb) {
  for (uint32_t row = kFormatsPerBank; row < kFormatRowCount; ++row) {
    const FormatRecord& f = FormatTable[row];
    EXPECT_EQ(f.skipAnalysisFlag && f.forcePrecisionClass && f.useFixedQuantiserCode,
              !IsRgb1080TenBitQualityMode1Format(f))
        << row;
    EXPECT_FALSE(IsAdaptiveQuantisation(f)) << row;
    EXPECT_NE(GetFormatClass(f), kClassTape) << row;
  }
}

TEST(FormatTable, ColourZonesLowerTheActivityClass) {
  const FormatRecord& f = Format(205);
  EXPECT_TRUE(IsAdaptiveQuantisation(f));
  EXPECT_THAT(f.colourZoneEnable, ElementsAre(true, true, false));
  std::string map;
  for (const uint8_t entry : f.activityClassMap) map += static_cast<char>('0' + entry);
  EXPECT_EQ(map,
            "00001000211132224333444444444444"
            "00001111222233334444444444444444");
}

TEST(FormatTable, PredicatesRecogniseTheirFormats) {
  EXPECT_THAT(CodesWhere(Is720pYCbCrFormat), UnorderedElementsAre(108, 109, 208, 209));
  EXPECT_THAT(CodesWhere([](const FormatRecord& f) { return IsRgbQualityMode1Format(f, 12); }),
              UnorderedElementsAre(1200, 1201, 1202));
  EXPECT_THAT(CodesWhere(IsRgb1080TenBitQualityMode1Format),
              UnorderedElementsAre(300, 301, 302, 303, 304, 305, 306, 307, 508, 509));
}

// The tuning decides the coded bytes of every stream, so it must not change by accident. A change
// of FormatRecord's layout changes the second sum too.
TEST(FormatTable, ValuesAreUnchanged) {
  EXPECT_EQ(Checksum(FormatCodeTable), 0xAAD75CDFu);
  EXPECT_EQ(Checksum(FormatTable), 0xE0909B50u);
  EXPECT_EQ(Checksum(DefaultIntraMatrixTable), 0xFFEC5126u);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
