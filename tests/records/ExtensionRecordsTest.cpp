#include "records/ExtensionRecords.h"

#include <gtest/gtest.h>

#include <cstring>

#include "mp4enc/Status.h"
#include "records/AcVlcTables.h"
#include "records/FormatTable.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using Record = ExtensionAndUserData;

constexpr uint32_t kProgressive = 100;
constexpr uint32_t kInterlaced = 105;
constexpr uint32_t kRgb = 300;

constexpr IntraMatrix kMatrix = MakeBandedMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
constexpr IntraMatrix kZeroMatrix{};
constexpr AcVlcTableSet kEmptyTables{};
constexpr uint8_t kUserData[] = {1, 2, 3};

const FormatRecord& Format(uint32_t code) {
  return FormatTable[FindFormatRow(code, false).value()];
}

void StoreByte(bool& flag, uint8_t byte) { std::memcpy(&flag, &byte, 1); }

TEST(ExtensionRecords, StandardRecordLoadsAtSequenceLevel) {
  const Record r = MakeStandardExtensionAndUserData();
  EXPECT_TRUE(r.loadIntraQuantiserMatrix && r.loadChromaIntraQuantiserMatrix && r.loadAcVlcTables);
  EXPECT_EQ(r.intraQuantiserMatrix, StandardIntraQuantiserMatrix.data());
  EXPECT_EQ(r.chromaIntraQuantiserMatrix, StandardIntraQuantiserMatrix.data());
  EXPECT_EQ(r.acVlcTables, &DefaultAcVlcTableSet);
}

TEST(ExtensionRecords, DefaultRecordLoadsTheRowsMatricesInEveryField) {
  for (uint32_t row = 0; row < kFormatRowCount; ++row) {
    SCOPED_TRACE(row);
    const Record r = MakeDefaultExtensionAndUserData(row);
    EXPECT_FALSE(r.loadIntraQuantiserMatrix || r.loadChromaIntraQuantiserMatrix ||
                 r.loadAcVlcTables);
    for (const int field : {0, 1}) {
      EXPECT_TRUE(r.loadPictureIntraQuantiserMatrix[field]);
      EXPECT_TRUE(r.loadPictureChromaIntraQuantiserMatrix[field]);
      EXPECT_EQ(r.pictureIntraQuantiserMatrix[field], DefaultIntraMatrixTable[row].luma.data());
      EXPECT_EQ(r.pictureChromaIntraQuantiserMatrix[field],
                DefaultIntraMatrixTable[row].chroma.data());
    }
    EXPECT_TRUE(IsUsableExtension(r, FormatTable[row]));
  }
  EXPECT_EQ(MakeDefaultExtensionAndUserData(kFormatRowCount).intraQuantiserMatrix, nullptr);
}

TEST(ExtensionRecords, AdoptionFillsInDefaultsAndDropsWhatHasNoPointer) {
  Record host{};
  host.visualObjectSequenceUserDataLength = host.visualObjectUserDataLength = 5;
  host.videoObjectLayerUserDataLength = host.pictureUserDataLength[1] = 5;
  host.loadIntraQuantiserMatrix = host.loadAcVlcTables = true;
  host.loadPictureIntraQuantiserMatrix[0] = host.loadPictureChromaIntraQuantiserMatrix[1] = true;
  host.loadPictureAcVlcTables[1] = true;

  const Record r = AdoptExtensionAndUserData(host);
  EXPECT_EQ(r.visualObjectSequenceUserDataLength + r.visualObjectUserDataLength +
                r.videoObjectLayerUserDataLength + r.pictureUserDataLength[1],
            0u);
  EXPECT_TRUE(r.loadIntraQuantiserMatrix && r.loadAcVlcTables);
  EXPECT_FALSE(r.loadChromaIntraQuantiserMatrix);
  EXPECT_EQ(r.intraQuantiserMatrix, StandardIntraQuantiserMatrix.data());
  EXPECT_EQ(r.chromaIntraQuantiserMatrix, StandardIntraQuantiserMatrix.data());
  EXPECT_EQ(r.acVlcTables, &DefaultAcVlcTableSet);
  EXPECT_FALSE(r.loadPictureIntraQuantiserMatrix[0] || r.loadPictureChromaIntraQuantiserMatrix[1] ||
               r.loadPictureAcVlcTables[1]);
}

TEST(ExtensionRecords, AdoptionKeepsWhatIsCompleteAlsoWhenRepeated) {
  Record host{};
  host.visualObjectUserData = host.pictureUserData[1] = kUserData;
  host.visualObjectUserDataLength = host.pictureUserDataLength[1] = 3;
  host.chromaIntraQuantiserMatrix = host.pictureIntraQuantiserMatrix[1] = kMatrix.data();
  host.loadPictureIntraQuantiserMatrix[1] = true;

  const Record r = AdoptExtensionAndUserData(AdoptExtensionAndUserData(host));
  EXPECT_EQ(r.visualObjectUserDataLength, 3u);
  EXPECT_EQ(r.pictureUserDataLength[1], 3u);
  EXPECT_EQ(r.chromaIntraQuantiserMatrix, kMatrix.data());
  EXPECT_TRUE(r.loadPictureIntraQuantiserMatrix[1]);
  EXPECT_EQ(r.pictureIntraQuantiserMatrix[1], kMatrix.data());
}

TEST(ExtensionRecords, AFlagIsSetOnlyWhenItsByteIsOne) {
  for (const uint8_t byte : {0, 1, 2, 255}) {
    Record host{};
    StoreByte(host.loadAcVlcTables, byte);
    StoreByte(host.loadPictureIntraQuantiserMatrix[0], byte);
    host.pictureIntraQuantiserMatrix[0] = kMatrix.data();

    const Record adopted = AdoptExtensionAndUserData(host);
    EXPECT_EQ(adopted.loadAcVlcTables, byte == 1);
    EXPECT_EQ(adopted.loadPictureIntraQuantiserMatrix[0], byte == 1);
    Record merged{};
    EXPECT_EQ(CopyPictureExtensionAndUserData(&host, &merged, Format(kProgressive)), kOk);
    EXPECT_EQ(merged.loadPictureIntraQuantiserMatrix[0], byte == 1);
  }
}

void LoadLuma(Record& r, int field, const uint8_t* matrix) {
  r.loadPictureIntraQuantiserMatrix[field] = true;
  r.pictureIntraQuantiserMatrix[field] = matrix;
}

void LoadChroma(Record& r, int field, const uint8_t* matrix) {
  r.loadPictureChromaIntraQuantiserMatrix[field] = true;
  r.pictureChromaIntraQuantiserMatrix[field] = matrix;
}

void LoadTables(Record& r, int field, const AcVlcTableSet* tables) {
  r.loadPictureAcVlcTables[field] = true;
  r.pictureAcVlcTables[field] = tables;
}

bool IsUsable(const Record& host, uint32_t code) {
  return IsUsableExtension(AdoptExtensionAndUserData(host), Format(code));
}

TEST(ExtensionRecords, ASequenceEntryMattersWhenSentOrFallenBackOn) {
  Record host{};
  host.intraQuantiserMatrix = kZeroMatrix.data();
  EXPECT_FALSE(IsUsable(host, kProgressive));
  LoadLuma(host, 0, kMatrix.data());
  EXPECT_TRUE(IsUsable(host, kProgressive));
  EXPECT_FALSE(IsUsable(host, kInterlaced));
  LoadLuma(host, 1, kMatrix.data());
  EXPECT_TRUE(IsUsable(host, kInterlaced));
  host.loadIntraQuantiserMatrix = true;
  EXPECT_FALSE(IsUsable(host, kInterlaced));

  host = {};
  host.acVlcTables = &kEmptyTables;
  EXPECT_FALSE(IsUsable(host, kRgb));
  LoadTables(host, 0, &DefaultAcVlcTableSet);
  EXPECT_TRUE(IsUsable(host, kRgb));
}

TEST(ExtensionRecords, InRgbAChromaMatrixMattersOnlyWhenSent) {
  Record host{};
  host.chromaIntraQuantiserMatrix = kZeroMatrix.data();
  EXPECT_FALSE(IsUsable(host, kProgressive));
  EXPECT_TRUE(IsUsable(host, kRgb));
  host.loadChromaIntraQuantiserMatrix = true;
  EXPECT_FALSE(IsUsable(host, kRgb));
}

TEST(ExtensionRecords, AnUnusableFieldEntryIsRefusedWhereTheFormatHasThatField) {
  for (const int field : {0, 1}) {
    Record hosts[3]{};
    LoadLuma(hosts[0], field, kZeroMatrix.data());
    LoadChroma(hosts[1], field, kZeroMatrix.data());
    LoadTables(hosts[2], field, &kEmptyTables);
    for (const Record& host : hosts) {
      for (const uint32_t code : {kProgressive, kInterlaced, kRgb}) {
        SCOPED_TRACE(testing::Message() << field << " " << &host - hosts << " " << code);
        const bool refused = field == 0 || code == kInterlaced;
        EXPECT_EQ(IsUsable(host, code), !refused);

        Record merged = AdoptExtensionAndUserData({});
        EXPECT_EQ(CopyPictureExtensionAndUserData(&host, &merged, Format(code)),
                  refused ? kInvalidExtensionAndUserData : kOk);
        EXPECT_TRUE(IsUsableExtension(merged, Format(code)));
      }
    }
  }
}

TEST(ExtensionRecords, MergeAddsFieldEntriesAndClearsNothing) {
  const FormatRecord& format = Format(kInterlaced);
  Record first{};
  first.pictureUserData[1] = kUserData;
  first.pictureUserDataLength[1] = 3;
  LoadLuma(first, 0, kMatrix.data());
  LoadChroma(first, 1, kMatrix.data());
  LoadTables(first, 1, &DefaultAcVlcTableSet);
  Record second = MakeStandardExtensionAndUserData();
  second.pictureUserDataLength[1] = 10;
  second.pictureChromaIntraQuantiserMatrix[1] = kZeroMatrix.data();
  LoadLuma(second, 0, StandardIntraQuantiserMatrix.data());

  Record merged{};
  EXPECT_EQ(CopyPictureExtensionAndUserData(&first, &merged, format), kOk);
  EXPECT_EQ(CopyPictureExtensionAndUserData(&second, &merged, format), kOk);
  EXPECT_EQ(CopyPictureExtensionAndUserData(nullptr, &merged, format), kOk);

  EXPECT_EQ(merged.pictureUserData[1], kUserData);
  EXPECT_EQ(merged.pictureUserDataLength[1], 3u);
  EXPECT_TRUE(merged.loadPictureIntraQuantiserMatrix[0] &&
              merged.loadPictureChromaIntraQuantiserMatrix[1] && merged.loadPictureAcVlcTables[1]);
  EXPECT_EQ(merged.pictureIntraQuantiserMatrix[0], StandardIntraQuantiserMatrix.data());
  EXPECT_EQ(merged.pictureChromaIntraQuantiserMatrix[1], kMatrix.data());
  EXPECT_EQ(merged.pictureAcVlcTables[1], &DefaultAcVlcTableSet);
  EXPECT_FALSE(merged.loadIntraQuantiserMatrix || merged.loadPictureIntraQuantiserMatrix[1]);
}

TEST(ExtensionRecords, MergeStopsAtANullEntryEvenOfAFieldThatIsNotCoded) {
  Record picture{};
  LoadTables(picture, 0, &DefaultAcVlcTableSet);
  LoadChroma(picture, 1, nullptr);
  LoadTables(picture, 1, &DefaultAcVlcTableSet);

  Record merged{};
  EXPECT_EQ(CopyPictureExtensionAndUserData(&picture, &merged, Format(kProgressive)),
            kInvalidExtensionAndUserData);
  EXPECT_TRUE(merged.loadPictureAcVlcTables[0]);
  EXPECT_FALSE(merged.loadPictureChromaIntraQuantiserMatrix[1] || merged.loadPictureAcVlcTables[1]);
}

TEST(ExtensionRecords, UserDataWithAStartCodesZerosStopTheMergeBeforeTheirFieldsTables) {
  constexpr uint8_t kStartCode[] = {0x75, 0x00, 0x00, 0x01, 0xB6};
  for (const int field : {0, 1}) {
    Record picture{};
    LoadLuma(picture, 0, kMatrix.data());
    LoadLuma(picture, 1, kMatrix.data());
    picture.pictureUserData[field] = kStartCode;
    picture.pictureUserDataLength[field] = sizeof kStartCode;
    for (const uint32_t code : {kProgressive, kInterlaced}) {
      SCOPED_TRACE(testing::Message() << field << " " << code);
      const bool refused = field == 0 || code == kInterlaced;
      EXPECT_EQ(IsUsable(picture, code), !refused);

      Record merged{};
      EXPECT_EQ(CopyPictureExtensionAndUserData(&picture, &merged, Format(code)),
                refused ? kInvalidExtensionAndUserData : kOk);
      EXPECT_EQ(merged.loadPictureIntraQuantiserMatrix[0], field == 1);
      EXPECT_EQ(merged.loadPictureIntraQuantiserMatrix[1], !refused);
      EXPECT_EQ(merged.pictureUserDataLength[field], refused ? 0u : sizeof kStartCode);

      // Too long for the output, they are not read: the picture fails for its size instead.
      merged = {};
      EXPECT_EQ(
          CopyPictureExtensionAndUserData(&picture, &merged, Format(code), sizeof kStartCode + 3),
          kOk);
      EXPECT_EQ(merged.pictureUserData[field], kStartCode);
    }
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
