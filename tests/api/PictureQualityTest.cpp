// Pictures that FFmpeg cannot judge come back through the test decoder.
#include <gtest/gtest.h>

#include "api/HostData.h"
#include "api/StreamJudge.h"
#include "kit/ExpectedResults.h"
#include "kit/FakeProcessor.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

// Encodes one picture with a new host of four workers and decodes it with a new judge, so nothing
// carries over between calls. The record is needed only until the call returns.
DecodedPicture RoundTrip(uint32_t formatCode, const Picture& source, uint32_t flags = 0,
                         const ExtensionAndUserData* record = nullptr) {
  Host host(formatCode, PlanarControl(source.format.bitDepth, 4, flags), record);
  return StreamJudge().Judge(host.Encode(source), source);
}

TEST(PictureQuality, InterlacedAndTwelveBitPicturesComeBack) {
  const struct {
    uint32_t formatCode;
    size_t fields;
    double leastPsnr;
  } cases[] = {{105, 2, 55}, {1005, 2, 60}, {1301, 1, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formatCode);
    const Picture source = SyntheticPicture(FormatOf(c.formatCode), 300);
    const DecodedPicture decoded = RoundTrip(c.formatCode, source);
    EXPECT_EQ(decoded.fields.size(), c.fields);
    EXPECT_GT(Psnr(decoded.picture, source), c.leastPsnr);
  }
}

TEST(PictureQuality, ACalmPictureIsLossless) {
  const Picture source = SyntheticPicture(FormatOf(105), 8);
  const DecodedPicture decoded = RoundTrip(105, source);
  // With no macroblock coded by DCT, nothing is lost to quantisation and the comparison below can
  // ask for a difference of zero.
  EXPECT_EQ(CountDct(decoded), 0u);
  EXPECT_EQ(LargestDifference(decoded.picture, source), 0);
}

TEST(PictureQuality, LongSlicesMixDctAndDpcm) {
  const Picture source = SyntheticPicture(FormatOf(1201), kDpcmTiles);
  const DecodedPicture decoded = RoundTrip(1201, source);
  EXPECT_GT(Psnr(decoded.picture, source), 47);

  const std::vector<DecodedMacroblock>& macroblocks = decoded.fields[0].macroblocks;
  int returnsToDct = 0;
  for (size_t i = 1; i < macroblocks.size(); ++i) {
    ASSERT_EQ(macroblocks[i].startsSlice, i % 128 == 0);
    // Counts DCT macroblocks that follow a DPCM one within the same slice. With slices of 128,
    // macroblock 128 is left out because its predecessor belongs to the slice before, while 129
    // can count.
    returnsToDct += !macroblocks[i].startsSlice && macroblocks[i].dct && !macroblocks[i - 1].dct;
  }
  EXPECT_GT(returnsToDct, 0);
}

TEST(PictureQuality, IntelPatternModeStaysCloseToTheSource) {
  for (const uint32_t formatCode : {108, 1001}) {
    const Picture source = SyntheticPicture(FormatOf(formatCode), 300);
    const auto psnrOn = [&](const char* vendor) {
      // Has to be alive before RoundTrip creates the host, and stays so until the picture is
      // decoded.
      const FakeProcessor processor(vendor, InstructionSet::kSse41);
      return Psnr(RoundTrip(formatCode, source, QuantiserPatternMode).picture, source);
    };
    const double intel = psnrOn("GenuineIntel");
    EXPECT_GT(intel, 58) << formatCode;
    EXPECT_NEAR(intel, psnrOn("AuthenticAMD"), 1.0) << formatCode;
  }
}

TEST(PictureQuality, SamplesAboveTheDeclaredBitsSaturate) {
  const struct { uint32_t sampleContainer, bits; } cases[] = {{0, 10}, {0, 8}, {0, 12}, {1, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    PictureFormat format = FormatOf(208);
    format.bitDepth = c.bits;
    // Calm enough for DPCM at the left, wild at the right, and too large here and there in both.
    const Picture source = MakePicture(format, [&](int component, int x, int y) {
      // Container 1 holds 8-bit samples, so the noise is cut to a byte; otherwise a shift of 0 to
      // 4 spreads it over 16 bits, as in 4094 << 4 = 65504. The calm part alternates between the
      // largest declared value and one above it: 1023 and 1024 for ten bits, where 1024 must come
      // out as 1023.
      const int noise = SyntheticSample(kFullNoise, 0, component, x, y);
      if (x > 500 || noise < 8) return c.sampleContainer == 1 ? noise & 255 : noise << (noise % 5);
      return (1 << c.bits) - 1 + noise % 2;
    });
    BasicControl control = PlanarControl(c.bits);
    control.sampleContainer = c.sampleContainer;
    const Bytes coded = Host(208, control).Encode(source);

    const Picture saturated = WithBitDepth(source, 10);
    StreamJudge().Judge(coded, saturated);
    // The stream must match, byte for byte, that of a ten-bit host given the picture already
    // saturated.
    EXPECT_EQ(DigestOf(coded), DigestOf(Host(208, PlanarControl(10)).Encode(saturated)));
  }
}

TEST(PictureQuality, LevelsBeyondTheEscapeFieldAreClamped) {
  constexpr Matrix kOnes = RampMatrix(1, 1);
  const ExtensionAndUserData record = SequenceRecord({&kOnes, &kOnes});
  // A few blocks of the steepest edge, in a picture that leaves bits for the finest quantiser.
  const Picture source = MakePicture(FormatOf(208), [](int c, int x, int y) {
    const bool edge = c == 0 && x % 160 < 16 && y % 160 < 16;
    return edge ? (x / 4 + y / 160) % 2 * 1023
                : SyntheticSample(kFullNoise, 0, c, x, y) % (y >= 400 ? 64 : 1) + 480;
  });
  const DecodedPicture decoded = RoundTrip(208, source, 0, &record);

  const DecodedField& field = decoded.fields[0];
  // For precision 0 this is 8 << 10 = 8192, so some level must reach at least 8191; otherwise the
  // clamp would not have been put to the test.
  const uint32_t escapeRange = 8 << (10 + field.dctPrecision);
  const uint32_t largest =
      std::ranges::max(field.macroblocks, {}, &DecodedMacroblock::largestLevel).largestLevel;
  EXPECT_GE(largest, escapeRange - 1);
  // A clamped edge is weaker than the source's; a wrapped one would be turned over.
  for (const uint32_t y : {0, 160}) {
    for (uint32_t x = 0; x < 1280; x += 160) {
      // The two rows start with opposite samples, so levels clamped at either sign are covered.
      EXPECT_EQ(decoded.picture.At(0, x, y) > 512, source.At(0, x, y) > 512) << x << ", " << y;
    }
  }
}

TEST(PictureQuality, TheDearestMatrixAndTablesOverrunNoBuffer) {
  constexpr Matrix kOnes = RampMatrix(1, 1);
  constexpr AcVlcTableSet kLongest = FixedLengthTables(16);
  const ExtensionAndUserData record = SequenceRecord({&kOnes, &kOnes, &kLongest});
  const Picture source = SyntheticPicture(FormatOf(208), kFullNoise);
  // The pattern mode has no limiter to cut a macroblock short.
  for (const uint32_t workers : {1, 128}) {
    // One and 128 are the two ends of the range of worker counts.
    Host host(208, PlanarControl(10, workers, QuantiserPatternMode), &record);
    const Bytes coded = host.Encode(source);
    EXPECT_GT(coded.size(), 4 * host->GetBitRateMPEG4SP()) << "four times a picture's budget";
    StreamJudge().Judge(coded, source);
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
