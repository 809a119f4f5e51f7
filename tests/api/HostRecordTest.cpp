// The matrices, code tables and user data of a host's ExtensionAndUserData.
#include <gtest/gtest.h>

#include <memory>

#include "api/HostData.h"
#include "api/HostObjects.h"
#include "api/StreamJudge.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

// Entry 0 of each is 8 and the ramp covers entries 1 to 63: kA has 10 at entry 1, 10 + 20 * 31 /
// 62 = 20 at entry 32 and 30 at entry 63. kC falls instead of rising.
constexpr Matrix kA = RampMatrix(10, 30), kB = RampMatrix(60, 200), kC = RampMatrix(100, 45);
// Copied into the case tables below, so it has to be defined above them.
const Matrix kDefault = DefaultMatrix();
const AcVlcTableSet kTablesA = FixedLengthTables(5), kTablesB = RandomTables(1);

// Overwrites the matrices and tables of both fields in its own copy of the record; the sequence
// level stays. Without a second argument field 1 gets null pointers and clear flags.
ExtensionAndUserData WithFields(ExtensionAndUserData record, const Loads& first,
                                const Loads& second = {}) {
  SetFieldLevel(record, 0, first);
  SetFieldLevel(record, 1, second);
  return record;
}

// The matrices that the decoder must be using for one field, whether or not this picture loaded
// them.
struct InForce {
  Matrix luma, chroma;
};

// One picture to encode. An absent record is handed over as a null pointer, and fields needs one
// entry for each field of the coded picture.
struct Step {
  std::optional<ExtensionAndUserData> record;
  std::vector<InForce> fields;
};

struct Case {
  const char* name;
  uint32_t formatCode;
  std::optional<ExtensionAndUserData> record;
  std::vector<Step> pictures;
  uint32_t flags = 0;
};

// GoogleTest takes the test's name from this output, so names must be unique and hold only
// letters, digits and underscores.
void PrintTo(const Case& c, std::ostream* stream) { *stream << c.name; }

// Each field falls back on the sequence level, not on the other field: in SecondFieldLoadsLess
// field 0 gets kB and kC, yet field 1 gets kA from the sequence headers and the default chroma.
// Entries of later records are kept one by one: in LaterRecordsAddUp picture 0 sets chroma kB,
// picture 1 adds luma kC, picture 2 brings no record and still has both, and picture 3 changes
// luma alone.
const Case kCases[] = {
    {"EmptyRecord", 208, ExtensionAndUserData{}, {{{}, {{kDefault, kDefault}}}}},
    {"InSequenceHeaders",
     208,
     SequenceRecord({&kA, &kB, &kTablesA}),
     {{{}, {{kA, kB}}}, {{}, {{kA, kB}}}}},
    {"OnlyLumaInSequenceHeaders", 208, SequenceRecord({.luma = &kB}), {{{}, {{kB, kDefault}}}}},
    {"OnlyChromaInSequenceHeaders", 208, SequenceRecord({.chroma = &kB}), {{{}, {{kDefault, kB}}}}},
    {"FlagsClear",
     208,
     UnflaggedRecord({&kA, &kB, &kTablesB}),
     {{{}, {{kA, kB}}}, {{}, {{kA, kB}}}}},
    {"FlagsClearUnderRepeatedHeaders",
     205,
     UnflaggedRecord({&kA, &kB, &kTablesA}),
     {{{}, {{kA, kB}, {kA, kB}}}},
     RepeatSequenceHeaders},
    {"PictureLumaKeepsSequenceChroma",
     208,
     WithFields(SequenceRecord({&kA, &kB}), {.luma = &kC}),
     {{{}, {{kC, kB}}}}},
    {"SecondFieldLoadsLess",
     205,
     WithFields(SequenceRecord({.luma = &kA}), {&kB, &kC, &kTablesA}),
     {{{}, {{kB, kC}, {kA, kDefault}}}}},
    {"FirstFieldLoadsLess",
     205,
     FieldRecord({}, {&kB, &kC, &kTablesB}),
     {{{}, {{kDefault, kDefault}, {kB, kC}}}, {{}, {{kDefault, kDefault}, {kB, kC}}}}},
    {"LaterRecordsAddUp",
     208,
     ExtensionAndUserData{},
     {{FieldRecord({.chroma = &kB}), {{kDefault, kB}}},
      {FieldRecord({.luma = &kC, .tables = &kTablesA}), {{kC, kB}}},
      {{}, {{kC, kB}}},
      {FieldRecord({.luma = &kA, .tables = &kTablesB}), {{kA, kB}}}}},
    {"LaterRecordReplacesTheFormatsMatrices",
     208,
     {},
     {{FieldRecord({&kA, &kB}), {{kA, kB}}}, {{}, {{kA, kB}}}}},
    {"SequenceLevelOfALaterRecordIsIgnored",
     208,
     SequenceRecord({&kA, &kA}),
     {{SequenceRecord({&kB, &kB, &kTablesB}), {{kA, kA}}}}},
    {"RgbTakesLumaForAll",
     301,
     SequenceRecord({&kA, &kB}),
     {{{}, {{kA, kA}}}, {FieldRecord({&kC, &kB}), {{kC, kC}}}}},
    {"NonTapeFormat", 1201, UnflaggedRecord({&kB, &kA, &kTablesA}), {{{}, {{kB, kB}}}}},
};

using HostRecord = testing::TestWithParam<Case>;

TEST_P(HostRecord, QuantisesThePicturesAndReachesTheDecoder) {
  const Case& c = GetParam();
  const Picture source = SyntheticPicture(FormatOf(c.formatCode), 300);
  Host host(c.formatCode, PlanarControl(source.format.bitDepth, 4, c.flags),
            c.record ? &*c.record : nullptr);
  // One judge takes all the pictures in order, since a step without a record is expected to show
  // what earlier steps set.
  StreamJudge judge;
  for (const Step& step : c.pictures) {
    // The index comes from the address of step, which therefore has to be a reference into
    // c.pictures and not a copy.
    SCOPED_TRACE("picture " + std::to_string(&step - c.pictures.data()));
    const Bytes coded = host.Encode(source, {.extension = step.record ? &*step.record : nullptr});
    const DecodedPicture decoded = judge.Judge(coded, source);
    // The matrices act on DCT macroblocks only, so a picture coded mostly by DPCM would prove
    // little about them.
    EXPECT_GT(CountDct(decoded), 1000u);
    // Equal matrices in the headers are not enough: had the encoder quantised with others than it
    // announced, the decoded picture would drift from the source.
    EXPECT_GT(Psnr(decoded.picture, source), 34);
    // Has to stop the test, because the loop indexes decoded.fields by the expected count.
    ASSERT_EQ(decoded.fields.size(), step.fields.size());
    for (size_t f = 0; f < step.fields.size(); ++f) {
      EXPECT_EQ(decoded.fields[f].lumaMatrix, step.fields[f].luma) << "field " << f;
      EXPECT_EQ(decoded.fields[f].chromaMatrix, step.fields[f].chroma) << "field " << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, HostRecord, testing::ValuesIn(kCases),
                         testing::PrintToStringParamName());

TEST(HostRecords, PicturesLoadNothingThatTheDecoderHas) {
  const KnownPicture known;
  for (const ExtensionAndUserData& record :
       {ExtensionAndUserData{}, SequenceRecord({&kA, &kB, &kTablesA})}) {
    const Bytes coded = Host(known.kCode, known.run.Control(), &record).Encode(known.planes);
    const DecodedPicture decoded = Decoder().Decode(coded);
    // Both outcomes are covered: the empty record has its load flags clear, the second one has
    // them set.
    EXPECT_EQ(decoded.sequence.layer.loadsLumaMatrix, record.loadIntraQuantiserMatrix);
    EXPECT_EQ(decoded.sequence.layer.loadsAcTables, record.loadAcVlcTables);
    const DecodedExtensions& extensions = decoded.fields[0].extensions;
    EXPECT_FALSE(extensions.loadsLumaMatrix || extensions.loadsChromaMatrix ||
                 extensions.loadsAcTables);
  }
}

TEST(HostRecords, AReplacedEntryMayBeFreedOrReused) {
  const KnownPicture known;
  auto matrix = std::make_unique<Matrix>(kA);
  auto tables = std::make_unique<AcVlcTableSet>(kTablesA);
  const ExtensionAndUserData first = FieldRecord({matrix.get(), matrix.get(), tables.get()});
  const ExtensionAndUserData second = FieldRecord({&kB, &kB, &kTablesB});
  Host host(known.kCode, known.run.Control(), &first);
  StreamJudge judge;
  const auto lumaMatrixWith = [&](const ExtensionAndUserData* record) {
    const Bytes coded = host.Encode(known.planes, {.extension = record});
    return judge.Judge(coded, known.source).fields[0].lumaMatrix;
  };

  // Runs before the matrix is overwritten, while the entries given at initialisation are still the
  // ones in force.
  EXPECT_EQ(lumaMatrixWith(nullptr), kA);
  *matrix = kC;
  *tables = RandomTables(2);
  // The record and its pointers are the same as at initialisation and only the contents have
  // changed, so an encoder that compared addresses to spot a new matrix would still yield kA.
  EXPECT_EQ(lumaMatrixWith(&first), kC);
  // From here on the pointers in first dangle and it must not be passed again. The second record
  // replaces all three entries of field 0, and the last call, without a record, has to stay with
  // kB.
  matrix.reset();
  tables.reset();
  EXPECT_EQ(lumaMatrixWith(&second), kB);
  EXPECT_EQ(lumaMatrixWith(nullptr), kB);
}

struct SwitchCase {
  const char* name;
  uint32_t formatCode;
  ExtensionAndUserData record;
  // Compared with luma and chroma alike, since these formats use the luma matrix for every
  // component: a record of kA and kB is expected to give kA twice.
  Matrix hostMatrix;
  uint8_t lastSwitchedWeight;
};

void PrintTo(const SwitchCase& c, std::ostream* stream) { *stream << c.name; }

const SwitchCase kSwitchCases[] = {
    {"TenBits", 301, {}, kDefault, 196},
    {"TenBitsInterlaced", 305, SequenceRecord({&kA, &kB}), kA, 196},
    {"TwelveBits", 1201, SequenceRecord({&kC, &kC}), kC, 255},
    {"TwelveBitsUnderPictureMatrices", 1201, FieldRecord({&kC, &kB}), kC, 255},
};

using MatrixSwitch = testing::TestWithParam<SwitchCase>;

// For a picture of noise these formats put matrices of their own in the place of the host's.
TEST_P(MatrixSwitch, ReachesTheDecoderAndLastsOnePicture) {
  const SwitchCase& c = GetParam();
  const PictureFormat format = FormatOf(c.formatCode);
  Host host(c.formatCode, PlanarControl(format.bitDepth), &c.record);
  StreamJudge judge;

  const Picture noise = SyntheticPicture(format, kFullNoise);
  const DecodedPicture switched = judge.Judge(host.Encode(noise), noise);
  for (const DecodedField& field : switched.fields) {
    // The last weight is enough to tell the switched matrix from the host's: kA ends in 30 and kC
    // in 45, against 196 or 255 here.
    EXPECT_EQ(field.lumaMatrix[63], c.lastSwitchedWeight);
    EXPECT_EQ(field.chromaMatrix, field.lumaMatrix);
  }

  // Goes through the same host and judge as the noise, because the point is that the encoder loads
  // the host's matrix again after the switch.
  const Picture calm = SyntheticPicture(format, 96);
  const DecodedPicture restored = judge.Judge(host.Encode(calm), calm);
  for (const DecodedField& field : restored.fields) {
    EXPECT_EQ(field.lumaMatrix, c.hostMatrix);
    EXPECT_EQ(field.chromaMatrix, c.hostMatrix);
  }
}

INSTANTIATE_TEST_SUITE_P(, MatrixSwitch, testing::ValuesIn(kSwitchCases),
                         testing::PrintToStringParamName());

// The failed picture would have brought the decoder back from the switched matrices.
TEST(HostRecords, AFailedPictureLoadsNothing) {
  const ExtensionAndUserData record{};
  Host host(301, PlanarControl(10), &record);
  StreamJudge judge;
  const Picture noise = SyntheticPicture(FormatOf(301), kFullNoise);
  const Picture calm = SyntheticPicture(FormatOf(301), 96);
  // Without a switch here the rest of the test would pass for no reason.
  ASSERT_NE(judge.Judge(host.Encode(noise), noise).fields[0].lumaMatrix, kDefault);

  Output small(1000);
  // The calm picture fails for want of room and its bytes never reach the judge. If the encoder
  // took its matrices as loaded all the same, the next picture would leave them out and the
  // decoder would stay with the switched ones.
  ASSERT_EQ(Submit(*host, HostPicture(calm, PlanarControl(10)), small), kOutputBufferTooSmall);
  EXPECT_EQ(judge.Judge(host.Encode(calm), calm).fields[0].lumaMatrix, kDefault);
}

TEST(HostRecords, UserDataStandAtTheirLevelsUntilReplaced) {
  const UserData sequence{1}, object{2, 3}, layer{4, 5, 6}, first{7, 8, 9, 10, 11},
      second{12, 13, 14, 15};
  // The zero in the middle shows that the length decides where the data end, not a terminator.
  const UserData later{16, 0, 17};
  Host host;
  {
    // Sequence-level user data need not outlive the initialisation.
    const UserData copies[] = {sequence, object, layer};
    // The matrices, tables and field user data that this record points to outlive the block; only
    // the record itself and the copies end with it.
    ExtensionAndUserData record = FieldRecord({&kA, &kB, &kTablesA});
    record.visualObjectSequenceUserData = copies[0].data();
    record.visualObjectSequenceUserDataLength = copies[0].size();
    record.visualObjectUserData = copies[1].data();
    record.visualObjectUserDataLength = copies[1].size();
    record.videoObjectLayerUserData = copies[2].data();
    record.videoObjectLayerUserDataLength = copies[2].size();
    SetFieldUserData(record, 0, first);
    SetFieldUserData(record, 1, second);
    host.Initialise(205, PlanarControl(10, 4, RepeatSequenceHeaders), &record);
  }
  const Picture source = SyntheticPicture(FormatOf(205), 8);
  ExtensionAndUserData replacement{};
  SetFieldUserData(replacement, 1, later);
  replacement.pictureUserDataLength[0] = 10;  // Without a pointer: absent.

  // The first step shows the data given at initialisation, the second replaces those of field 1,
  // and the third, without a record, must repeat the replacement. Field 0 keeps its first data
  // throughout, although the replacement gives it a length of 10.
  const std::pair<const ExtensionAndUserData*, UserData> steps[] = {
      {nullptr, second}, {&replacement, later}, {nullptr, later}};
  for (const auto& [record, ofSecondField] : steps) {
    // Each picture gets a judge of its own, which works because the host repeats the sequence
    // headers in every picture.
    const DecodedPicture decoded = StreamJudge().Judge(host.Encode(source, {record}), source);
    EXPECT_EQ(decoded.sequence.sequenceUserData, sequence);
    EXPECT_EQ(decoded.sequence.objectUserData, object);
    EXPECT_EQ(decoded.sequence.layer.userData, layer);
    EXPECT_EQ(decoded.fields[0].extensions.userData, first);
    EXPECT_EQ(decoded.fields[1].extensions.userData, ofSecondField);
  }
}

TEST(HostRecords, FlagsAndLengthsWithoutPointersAreAbsentAtInitialisation) {
  const KnownPicture known;
  const ExtensionAndUserData empty{};
  ExtensionAndUserData hollow{};
  hollow.visualObjectSequenceUserDataLength = hollow.visualObjectUserDataLength = 5;
  hollow.videoObjectLayerUserDataLength = hollow.pictureUserDataLength[0] = 5;
  hollow.loadPictureIntraQuantiserMatrix[0] = hollow.loadPictureChromaIntraQuantiserMatrix[0] =
      true;
  hollow.loadPictureAcVlcTables[0] = true;
  // A new host for each record keeps the two streams independent, so equal digests mean that the
  // hollow entries left no trace in any byte.
  const auto digestWith = [&](const ExtensionAndUserData& record) {
    return DigestOf(Host(known.kCode, known.run.Control(), &record).Encode(known.planes));
  };
  EXPECT_EQ(digestWith(hollow), digestWith(empty));
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
