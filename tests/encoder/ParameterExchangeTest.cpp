/*
 * Tests the exchange of coding decisions with a host object, in both directions. Decisions stands
 * in for the host: the encoder hands it the parameters of a picture, or asks it for them, and it
 * keeps a copy in between. Exported parameters are compared with what the decoder reads from the
 * stream, and imported ones must reproduce a stream, be normalised, or be refused with the right
 * status.
 */
#include <gtest/gtest.h>

#include "encoder/TestEncoder.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

/// Keeps what is exported, and imports what it keeps.
struct Decisions : IParameterExport, IParameterImport {
  Decisions() = default;
  // There is one entry for each position of the grid. An empty entry has mode 0, which is DPCM
  // with direction 0.
  Decisions(const FormatRecord& format, MacroblockCodingParameters entry)
      : entries(MacroblockGrid(format).macroblockCount, entry) {}

  void ExportParameters(PictureCodingParameters* parameters) override {
    fields = *parameters;
    // The entries are copied because the pointer that came along in fields refers to the encoder's
    // array; nothing here reads it later.
    entries.assign(parameters->entries, parameters->entries + parameters->entryCount);
  }

  void ImportParameters(PictureCodingParameters* parameters) override {
    // Leaves the function on a mismatch, before the copy below could write past the encoder's
    // array. The pointer and the count in the parameters are left as the encoder set them.
    ASSERT_EQ(parameters->entryCount, entries.size());
    std::ranges::copy(fields.dctPrecision, parameters->dctPrecision);
    std::ranges::copy(fields.qScaleType, parameters->qScaleType);
    std::ranges::copy(entries, parameters->entries);
  }

  PictureCodingParameters fields{};
  std::vector<MacroblockCodingParameters> entries;
};

// The control is taken by value, so the caller's own stays without export. The object may be null,
// which one of the tests relies on.
ControlRecord Exporting(ControlRecord control, Decisions* decisions) {
  control.variant.exportParameters = true;
  control.parameterExport = decisions;
  return control;
}

ControlRecord Importing(const FormatRecord& format, IParameterImport* decisions) {
  ControlRecord control = VariantControl(format, kVariantParameterImport, 5);
  control.parameterImport = decisions;
  return control;
}

void ExpectInStream(const Decisions& decisions, const DecodedPicture& decoded) {
  // Goes by the number of fields decoded, so for a picture with one field the second set of values
  // is not compared.
  for (size_t f = 0; f < decoded.fields.size(); ++f) {
    EXPECT_EQ(decisions.fields.dctPrecision[f], decoded.fields[f].dctPrecision);
    EXPECT_EQ(decisions.fields.qScaleType[f], decoded.fields[f].qScaleType);
  }
  const auto macroblocks = MacroblocksOf(decoded);
  ASSERT_EQ(decisions.entries.size(), macroblocks.size());
  using Entry = std::array<uint32_t, 6>;
  for (size_t m = 0; m < macroblocks.size(); ++m) {
    const auto& [mode, code, direction, rice] = decisions.entries[m];
    const DecodedMacroblock& coded = macroblocks[m];
    // Members that the mode does not use must be 0. A DCT macroblock with code 7 is expected as
    // {1, 7, 0, 0, 0, 0}, and a DPCM one has code 0.
    const Entry expected =
        coded.dct ? Entry{1, coded.quantiserScaleCode} : Entry{0,
                                                               0,
                                                               coded.dpcmDirection,
                                                               coded.dpcmParameter[0],
                                                               coded.dpcmParameter[1],
                                                               coded.dpcmParameter[2]};
    ASSERT_EQ((Entry{mode, code, direction, rice[0], rice[1], rice[2]}), expected) << m;
  }
}

TEST(ParameterExport, TellsWhatTheStreamHoldsInEveryVariant) {
  for (uint32_t variant = kVariantTape; variant <= kVariantFastest; ++variant) {
    SCOPED_TRACE(variant);
    const FormatRecord format = Miniature(variant == kVariantNonTape ? 1201 : 105);
    Decisions decisions;
    // Decisions is overwritten by each picture, so the comparison has to follow every round trip
    // directly.
    TestEncoder encoder(format, Exporting(VariantControl(format, variant), &decisions));
    EXPECT_TRUE(encoder->IsParameterExport());
    for (const int grain : {kDpcmTiles, 600}) {
      ExpectInStream(decisions, encoder.RoundTrip(Synthetic(format, grain)));
    }
  }
}

TEST(ParameterExport, WithoutAHostObjectIsReportedByEveryWait) {
  const FormatRecord format = Miniature(101);
  const Picture picture = Synthetic(format, 300);
  TestEncoder encoder(format, Exporting(ControlFor(format), nullptr));
  Output output = OutputFor(format);
  // The picture is still coded in full: the bytes equal those of an encoder without export, and
  // only the status reports the missing object. The wait that follows repeats that status.
  EXPECT_EQ(encoder.TryEncode(picture, output), kInvalidParameterExport);
  EXPECT_EQ(encoder->WaitForCompletion(), kInvalidParameterExport);
  EXPECT_EQ(output.Coded(), TestEncoder(format, ControlFor(format)).Encode(picture));
}

// The two encoders take turns. The importer must code a picture right after the exporter has,
// while the shared decisions still belong to that picture.
void ExpectRoundTrip(const FormatRecord& format) {
  Decisions decisions;
  TestEncoder exporter(format, Exporting(ControlFor(format, 3), &decisions));
  TestEncoder importer(format, Importing(format, &decisions));
  for (const int grain : {kDpcmTiles, 8, 600}) {
    const Picture picture = Synthetic(format, grain);
    const Bytes expected = exporter.Encode(picture);
    EXPECT_TRUE(importer.Encode(picture) == expected) << "grain " << grain;
  }
}

TEST(ParameterImport, OfWhatWasExportedGivesTheSameStream) {
  for (const uint32_t code : {101, 205, 505}) {
    SCOPED_TRACE(code);
    ExpectRoundTrip(Miniature(code));
  }
}

TEST(ParameterImport, ExhaustiveRoundTripsAtFullSize) {
  ExpectRoundTrip(FormatRecordOf(101));
  ExpectRoundTrip(FormatRecordOf(801));  // Codes some positions twice.
}

TEST(ParameterImport, OfDpcmAloneIsLosslessFarBeyondTheBudget) {
  for (const uint32_t code : {101, 1201}) {
    const FormatRecord format = Miniature(code);
    const Picture noise = Synthetic(format, kFullNoise);
    Decisions decisions(format, {});
    // Every third macroblock gets direction 1 and the others keep 0, which the last loop finds
    // again in the stream.
    for (size_t m = 0; m < decisions.entries.size(); m += 3) decisions.entries[m].dpcmDirection = 1;
    const Bytes coded = TestEncoder(format, Importing(format, &decisions)).Encode(noise);
    // Imported decisions are followed even when the stream grows to more than 2.5 times the
    // budget.
    EXPECT_GT(BudgetUsed(coded, format), 2.5);
    const DecodedPicture decoded = Decoder().Decode(coded);
    EXPECT_TRUE(decoded.picture == noise);
    const auto macroblocks = MacroblocksOf(decoded);
    for (size_t m = 0; m < macroblocks.size(); ++m) {
      EXPECT_EQ(macroblocks[m].dpcmDirection, m % 3 == 0);
    }
  }
}

TEST(ParameterImport, TakesAnyNonZeroModeAndScaleTypeAndEveryCode) {
  const FormatRecord format = Miniature(105);
  Decisions imported(format, {}), exported;
  // Only the precisions and scale types are passed on; the count of 0 and the null pointer are
  // never copied to the encoder.
  imported.fields = {{3, 1}, {7, 0}, 0, nullptr};
  for (size_t m = 0; m < imported.entries.size(); ++m) {
    // The codes cycle through 1 to 31, so entry 31 has code 1 again. The modes run upwards from 1,
    // and direction 9 would be out of range for DPCM but has no meaning for DCT.
    imported.entries[m] = {static_cast<uint8_t>(1 + m), static_cast<uint8_t>(1 + m % 31), 9, {}};
  }
  const Picture picture = Synthetic(format, 96);
  const DecodedPicture decoded =
      TestEncoder(format, Exporting(Importing(format, &imported), &exported)).RoundTrip(picture);
  EXPECT_GT(Psnr(decoded.picture, picture), 45);

  ExpectInStream(exported, decoded);
  // From here on the imported values are rewritten as they should appear in the stream: scale type
  // 7 as 1, any nonzero mode as 1, and the unused direction as 0.
  imported.fields.qScaleType[0] = 1;
  for (auto& entry : imported.entries) entry = {1, entry.quantiserScaleCode, 0, {}};
  ExpectInStream(imported, decoded);
}

// A field of a 1 and zeros alone would end in 18 zeros, and the end of block after an escape
// begins with 5 more.
TEST(ParameterImport, LevelsHeldToTheWidestEscapeFieldLeaveNoStartCodeInTheSlices) {
  const FormatRecord format = Miniature(1000);
  ASSERT_EQ(format.bitDepth, 12u);
  Decisions decisions(format, {1, 1, 0, {}});
  // At 12 bits and precision 3 the escape field is 12 + 3 + 4 = 19 bits wide. Together with code 1
  // and a matrix of ones this also makes the steps small, so that the levels get large.
  decisions.fields.dctPrecision[0] = decisions.fields.dctPrecision[1] = 3;
  decisions.fields.qScaleType[0] = decisions.fields.qScaleType[1] = 1;
  IntraMatrix ones;
  ones.fill(1);
  ExtensionAndUserData record{};
  record.intraQuantiserMatrix = record.chromaIntraQuantiserMatrix = ones.data();
  // Columns of four black and four white samples: the steepest of all edges.
  const Picture edges = MakePicture(
      PictureFormatOf(format), [](int c, int x, int y) { return (c + x / 4 + y / 8) % 2 * 4095; });
  const DecodedPicture decoded =
      TestEncoder(format, Importing(format, &decisions), &record).RoundTrip(edges);
  uint32_t largest = 0;
  for (const DecodedMacroblock& macroblock : MacroblocksOf(decoded)) {
    largest = std::max(largest, macroblock.largestLevel);
  }
  // The largest magnitude that 19 bits hold here is 2^18 - 1 = 262143. Reaching it exactly shows
  // that the limit came into play.
  EXPECT_EQ(largest, (1u << 18) - 1);
}

TEST(ParameterImport, RefusesValuesOutOfRangeAndUsesUpNoPictureNumber) {
  struct Spoiler : Decisions {
    using Decisions::Decisions;
    void ImportParameters(PictureCodingParameters* parameters) override {
      // Valid values are filled in first, so each case spoils just one thing.
      Decisions::ImportParameters(parameters);
      if (spoil) spoil(*parameters);
    }
    void (*spoil)(PictureCodingParameters&) = nullptr;
  };
  using Parameters = PictureCodingParameters;
  // The values lie just outside the limits: precision 4 where 3 is the highest, codes 0 and 32
  // around the range of 1 to 31, and direction 2 where DPCM knows 0 and 1. An exception from the
  // host must come back as a status.
  const std::pair<void (*)(Parameters&), int> cases[] = {
      {[](Parameters& p) { p.dctPrecision[0] = 4; }, kInvalidParameterImport},
      {[](Parameters& p) { p.dctPrecision[1] = 4; }, kInvalidParameterImport},
      {[](Parameters& p) {
         p.entries[0] = {1, 0, 0, {}};
       },
       kInvalidParameterImport},
      {[](Parameters& p) {
         p.entries[127] = {2, 32, 0, {}};
       },
       kInvalidParameterImport},
      {[](Parameters& p) {
         p.entries[127] = {0, 1, 2, {}};
       },
       kInvalidParameterImport},
      {[](Parameters& p) { p.entries = nullptr; }, kInvalidParameterImport},
      {[](Parameters&) { throw std::runtime_error("the host's"); }, kCatastrophicFailure},
  };
  const FormatRecord format = Miniature(105);
  const Picture picture = Synthetic(format, 300);
  Output output = OutputFor(format);
  // A missing import object is reported when a picture is coded, not at initialisation.
  EXPECT_EQ(TestEncoder(format, Importing(format, nullptr)).TryEncode(picture, output),
            kInvalidParameterImport);

  Spoiler host(format, {1, 8, 0, {}});
  // Comes from the first picture of a fresh encoder, for comparison with the first one that
  // succeeds after the refusals.
  const Bytes expected = TestEncoder(format, Importing(format, &host)).Encode(picture);
  TestEncoder encoder(format, Importing(format, &host));
  for (const auto& [spoil, status] : cases) {
    host.spoil = spoil;
    EXPECT_EQ(encoder.TryEncode(picture, output), status);
    // A refused picture must leave the output buffer untouched.
    EXPECT_EQ(output.buffer, OutputFor(format).buffer);
  }
  host.spoil = nullptr;
  // Equal bytes show that the refused pictures did not advance anything that is written to the
  // stream.
  EXPECT_EQ(encoder.Encode(picture), expected);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
