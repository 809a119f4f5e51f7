// Start codes stand only where the syntax puts them, whatever user data and code tables a host
// brings: what could hold 23 zero bits in a row is refused, and what is accepted never does. The
// test decoder refuses such zeros inside a slice; here the bytes are searched as well.
#include <gtest/gtest.h>

#include "api/HostData.h"
#include "api/StreamJudge.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

constexpr uint32_t kTwelveBits = 1000;
constexpr uint32_t kInterlaced = 205;
constexpr Matrix kOnes = RampMatrix(1, 1);

/// Each code is its symbol's number in 12 bits, so that an end of block is all zeros.
constexpr AcVlcTableSet OwnNumbers() {
  AcVlcTableSet set = FixedLengthTables(12);
  for (uint32_t symbol = 0; symbol < kAcSymbols; ++symbol) {
    for (uint32_t table = 0; table < 12; ++table) set.code[symbol][table] = symbol;
  }
  return set;
}

/// The default set with one code replaced, by symbol and table.
AcVlcTableSet DefaultsWith(uint32_t symbol, uint32_t table, uint32_t code, uint32_t length) {
  AcVlcTableSet set = DefaultAcVlcTables();
  set.code[symbol][table] = code;
  set.length[symbol][table] = length;
  return set;
}

/// After an escape, the 15 zeros that a 10-bit escape field can end in and 7 more: accepted for
/// 10-bit formats, refused for 12-bit ones, whose fields can end in 17.
const AcVlcTableSet kLateEscape = DefaultsWith(21, 11, 0b00000001, 8);

/// A run of 32 and -1 in table 0 sent as zeros: after a DC difference of -255 that ends in ten
/// zeros, and before a code of table 2, which begins with one, they make 22.
const AcVlcTableSet kZeroRun = [] {
  AcVlcTableSet set = FixedLengthTables(5);
  set.code[12][0] = 0;
  return set;
}();

/// The bytes 00 00 01 in a field's slices, and whether each begins a slice.
struct StartCodesInSlices {
  size_t slices = 0;
  size_t others = 0;
};

StartCodesInSlices FindStartCodes(const Bytes& coded, const DecodedField& field) {
  StartCodesInSlices found;
  for (size_t i = field.slicesBegin; i + 3 < field.end; ++i) {
    if (coded[i] != 0 || coded[i + 1] != 0 || coded[i + 2] != 1) continue;
    ++(coded[i + 3] == 0xB7 ? found.slices : found.others);
  }
  return found;
}

/// A few blocks of the steepest edge, whose levels the escape field cannot hold, in a calm picture
/// that leaves bits for the finest quantiser.
Picture Edges(const PictureFormat& format) {
  const int white = (1 << format.bitDepth) - 1;
  return MakePicture(format, [=](int c, int x, int y) {
    const bool edge = c == 0 && x % 160 < 16 && y % 160 < 16;
    return edge ? (x / 4 + y / 160) % 2 * white
                : SyntheticSample(kFullNoise, 0, c, x, y) % (y >= 400 ? 64 : 1) + white / 2;
  });
}

TEST(StartCodes, AcceptedCodeSetsKeepThemOutOfTheSlices) {
  const struct {
    const char* name;
    uint32_t formatCode;
    const AcVlcTableSet* tables;
  } cases[] = {
      // Its escape fields end in up to 17 zeros, and table 11's codes begin with up to 5.
      {"the default set at 12 bits", kTwelveBits, nullptr},
      {"an escape after an escape with 7 zeros", 208, &kLateEscape},
      {"a run of zeros", 208, &kZeroRun},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureFormat format = FormatOf(c.formatCode);
    const ExtensionAndUserData record = SequenceRecord({&kOnes, &kOnes, c.tables});
    Host host(c.formatCode, PlanarControl(format.bitDepth, 4), &record);
    StreamJudge judge;
    uint32_t largestLevel = 0;
    for (const Picture& source :
         {Picture(format, 100), SyntheticPicture(format, kFullNoise), Edges(format)}) {
      const Bytes coded = host.Encode(source, {.outputSize = 64 << 20});
      const DecodedPicture decoded = judge.Judge(coded, source);
      const DecodedField& field = decoded.fields[0];
      const StartCodesInSlices found = FindStartCodes(coded, field);
      EXPECT_EQ(found.others, 0u);
      EXPECT_EQ(found.slices, std::ranges::count_if(field.macroblocks, [](const auto& macroblock) {
                  return macroblock.startsSlice;
                }));
      for (const DecodedMacroblock& macroblock : field.macroblocks) {
        largestLevel = std::max(largestLevel, macroblock.largestLevel);
      }
    }
    EXPECT_GE(largestLevel, 256u) << "no escape";
  }
}

TEST(StartCodes, CodeSetsThatCouldHoldTheirZerosAreRefused) {
  static constexpr AcVlcTableSet kOwnNumbers = OwnNumbers();
  const struct {
    const AcVlcTableSet& tables;
    uint32_t formatCode;
    bool refused;
  } cases[] = {
      {kOwnNumbers, 208, true},
      {kOwnNumbers, kTwelveBits, true},
      {kLateEscape, 208, false},
      {kLateEscape, kTwelveBits, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << &c - cases);
    const BasicControl control = PlanarControl(FormatOf(c.formatCode).bitDepth);
    const Loads loads{.tables = &c.tables};
    for (const auto& record : {SequenceRecord(loads), UnflaggedRecord(loads), FieldRecord(loads)}) {
      EXPECT_EQ(Host()->Initialise(c.formatCode, control, &record),
                c.refused ? kInvalidInitialisation : kOk);
    }

    Host host(c.formatCode, control);
    const HostPicture picture(Picture(FormatOf(c.formatCode), 100), control);
    const ExtensionAndUserData record = FieldRecord(loads);
    Output output;
    if (c.refused) {
      EXPECT_EQ(Submit(*host, picture, output, {&record}), kInvalidExtensionAndUserData);
    } else {
      EXPECT_NO_THROW(host.Encode(picture, {&record}));
    }
  }
}

/// Where an ExtensionAndUserData holds user data: the three sequence levels, then the two fields.
void SetUserData(ExtensionAndUserData& record, int level, const UserData& data) {
  const uint8_t** const pointers[] = {
      &record.visualObjectSequenceUserData, &record.visualObjectUserData,
      &record.videoObjectLayerUserData, &record.pictureUserData[0], &record.pictureUserData[1]};
  uint32_t* const lengths[] = {&record.visualObjectSequenceUserDataLength,
                               &record.visualObjectUserDataLength,
                               &record.videoObjectLayerUserDataLength,
                               &record.pictureUserDataLength[0], &record.pictureUserDataLength[1]};
  *pointers[level] = data.data();
  *lengths[level] = data.size();
}

TEST(StartCodes, UserDataThatHoldTheirZerosAreRefused) {
  const UserData startCode{0x75, 0x00, 0x00, 0x01, 0xB6, 0x73};
  const UserData acrossBytes{0x75, 0x00, 0x00, 0x00, 0x07, 0x73};
  const BasicControl control = PlanarControl(10);
  for (const UserData& data : {startCode, acrossBytes}) {
    for (int level = 0; level < 5; ++level) {
      ExtensionAndUserData record{};
      SetUserData(record, level, data);
      EXPECT_EQ(Host()->Initialise(kInterlaced, control, &record), kInvalidInitialisation) << level;
    }
  }

  Host host(kInterlaced, control);
  const Picture source = SyntheticPicture(FormatOf(kInterlaced), 8);
  const HostPicture picture(source, control);
  for (const UserData& data : {startCode, acrossBytes}) {
    for (const int field : {0, 1}) {
      ExtensionAndUserData record{};
      SetFieldUserData(record, field, data);
      Output output;
      EXPECT_EQ(Submit(*host, picture, output, {&record}), kInvalidExtensionAndUserData) << field;
    }
  }
  // None of them stays in force.
  const DecodedPicture decoded = StreamJudge().Judge(host.Encode(source), source);
  EXPECT_TRUE(decoded.fields[0].extensions.userData.empty());
  EXPECT_TRUE(decoded.fields[1].extensions.userData.empty());
}

TEST(StartCodes, UserDataMayBeginWithTwentyTwoZerosAndEndInZeros) {
  // The start code before them ends in a zero bit, and the one after them begins with 23.
  const UserData first{0x00, 0x00, 0x03, 0x75}, last{0x75, 0x00, 0x00};
  ExtensionAndUserData record{};
  for (int level = 0; level < 5; ++level) SetUserData(record, level, level % 2 ? last : first);
  const BasicControl control = PlanarControl(10);
  Host host(kInterlaced, control, &record);
  const Picture source = SyntheticPicture(FormatOf(kInterlaced), 8);
  const DecodedPicture decoded = StreamJudge().Judge(host.Encode(source), source);
  EXPECT_EQ(decoded.sequence.sequenceUserData, first);
  EXPECT_EQ(decoded.sequence.layer.userData, first);
  EXPECT_EQ(decoded.fields[1].extensions.userData, first);
  // The trailing zeros cannot be told from stuffing.
  EXPECT_EQ(decoded.sequence.objectUserData, UserData{0x75});
  EXPECT_EQ(decoded.fields[0].extensions.userData, UserData{0x75});
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
