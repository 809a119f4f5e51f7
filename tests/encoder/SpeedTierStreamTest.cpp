/*
 * Encodes synthetic pictures with the fast variants and judges the streams by decoding them, by
 * their share of the bit budget, by comparing bytes, or by the modes, quantiser scales and
 * matrices the decoder reports. The suites take the variant number as their parameter. Pictures
 * given to one TestEncoder form one stream, and several tests turn on what an earlier picture does
 * or does not leave behind, so the order of calls matters.
 */
#include <gtest/gtest.h>

#include "encoder/TestEncoder.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

using SpeedTier = testing::TestWithParam<uint32_t>;

TEST_P(SpeedTier, ComesBackThroughTheDecoderNearItsRate) {
  // Progressive, interlaced, and in slices of 128, where the DCs are predicted along the slice.
  for (const uint32_t code : {101, 305, 1201}) {
    for (const uint32_t dctMode : {kDctBitExact, kDctFast32, kDctFast16}) {
      const FormatRecord format = Miniature(code);
      ControlRecord control = VariantControl(format, GetParam());
      control.variant.DctMode = dctMode;
      const ExtensionAndUserData extension = DefaultExtension(code);
      TestEncoder encoder(format, control, &extension);
      Decoder decoder;
      for (const int grain : {300, 96}) {
        SCOPED_TRACE(testing::Message() << code << ", DCT " << dctMode << ", grain " << grain);
        const Picture picture = Synthetic(format, grain);
        const Bytes coded = encoder.Encode(picture);
        EXPECT_GT(Psnr(decoder.Decode(coded).picture, picture), 30);
        // BudgetUsed is 1 for a picture of exactly the allowed bits, so the overshoot must stay
        // below a tenth.
        EXPECT_LT(BudgetUsed(coded, format), 1.1);
      }
    }
  }
}

TEST_P(SpeedTier, CodesAPictureTheSameWhateverCameBefore) {
  const FormatRecord format = Miniature(105);
  const ControlRecord control = VariantControl(format, GetParam());
  // Each call builds a new encoder, so the two results can differ only through the grain of the
  // first picture, whose own bytes are dropped.
  const auto after = [&](int grain) {
    TestEncoder encoder(format, control);
    encoder.Encode(Synthetic(format, grain));
    return encoder.Encode(Synthetic(format, 600, 1));
  };
  EXPECT_TRUE(after(0) == after(kFullNoise));
}

TEST_P(SpeedTier, CopesWithSpareUnitsAndWithMoreWorkersThanMacroblocks) {
  // 96 by 32 pixels are 6 by 2 macroblocks, so 12 macroblocks meet the 16 workers asked for below,
  // and at least four workers have none of their own.
  FormatRecord format = Resized(Miniature(701), 96, 32);
  format.unitsPerRow += 1;
  const Picture picture = Synthetic(format, 600);
  TestEncoder encoder(format, VariantControl(format, GetParam(), 16));
  EXPECT_GT(Psnr(encoder.RoundTrip(picture).picture, picture), 40);
}

TEST_P(SpeedTier, CodesAllWithTheDctWhereDpcmIsNotAllowed) {
  FormatRecord format = Miniature(101);
  format.isDpcmAllowed = false;
  const Picture picture = Synthetic(format, 8);
  const DecodedPicture decoded =
      TestEncoder(format, VariantControl(format, GetParam())).RoundTrip(picture);
  // The miniature is 256 by 128 pixels, or 16 times 8 macroblocks, so 128 means that not one was
  // left to DPCM.
  EXPECT_EQ(CountDct(decoded), 128u);
  EXPECT_GT(Psnr(decoded.picture, picture), 50);
}

TEST_P(SpeedTier, KeepsFullRangeTwelveBitEdgesWithThe16BitDct) {
  FormatRecord format = Miniature(1001);
  format.isDpcmAllowed = false;
  ControlRecord control = VariantControl(format, GetParam());
  control.variant.DctMode = kDctFast16;
  // The planes hold vertical stripes, horizontal stripes and a checkerboard, in steps of four
  // samples between 0 and 4095. At x = 5, y = 9 the sums are 1, 2 and 3, which gives 4095, 0 and
  // 4095. An 8 by 8 block thus has full-range edges in its middle.
  const Picture picture = MakePicture(PictureFormatOf(format), [](int c, int x, int y) {
    const int patterns[] = {x / 4, y / 4, x / 4 + y / 4};
    return patterns[c] % 2 * 4095;
  });
  EXPECT_GT(Psnr(TestEncoder(format, control).RoundTrip(picture).picture, picture), 45);
}

// Indexes by the distance from kVariantFast, so the three variants must have consecutive numbers
// in this order.
std::string TierName(const testing::TestParamInfo<uint32_t>& info) {
  return std::array{"Fast", "Faster", "Fastest"}[info.param - kVariantFast];
}

INSTANTIATE_TEST_SUITE_P(Each, SpeedTier,
                         testing::Values(kVariantFast, kVariantFaster, kVariantFastest), TierName);

TEST(FastTier, DecisionOnlyChoosesTheSameModesAndStillWritesThisPicture) {
  FormatRecord format = Miniature(105);
  ControlRecord control = VariantControl(format, kVariantFast);
  TestEncoder searching(format, control);
  control.variant.decisionOnly = true;
  format.isDpcmAllowed = false;  // The decision is made all the same.
  TestEncoder deciding(format, control);

  for (const int grain : {600, kDpcmTiles}) {
    const Picture picture = Synthetic(format, grain);
    const DecodedPicture decoded = deciding.RoundTrip(picture);
    EXPECT_GT(Psnr(decoded.picture, picture), 30);
    const auto expected = MacroblocksOf(searching.RoundTrip(picture));
    const auto actual = MacroblocksOf(decoded);
    for (size_t m = 0; m < expected.size(); ++m) {
      EXPECT_EQ(actual[m].dct, expected[m].dct);
      EXPECT_TRUE(!actual[m].dct || actual[m].quantiserScaleCode == 16);
    }
    // Both modes must occur in each picture, or the comparison above would also pass for two
    // encoders that pick one mode throughout.
    EXPECT_GT(CountDct(decoded), 0u);
    EXPECT_LT(CountDct(decoded), expected.size());
  }
}

TEST(FastestTier, WithoutSearchStartsEachShareAt15AndEndsItAt31) {
  const FormatRecord format = Miniature(101);
  ControlRecord control = VariantControl(format, kVariantFastest, 2);
  control.variant.noSearch = true;
  const Picture picture = Synthetic(format, 96);
  const DecodedPicture decoded = TestEncoder(format, control).RoundTrip(picture);
  EXPECT_GT(Psnr(decoded.picture, picture), 40);
  const auto macroblocks = MacroblocksOf(decoded);
  // Two workers split the 128 macroblocks into 0 to 63 and 64 to 127, so the checks fall on 0, 62
  // and 63, then on 64, 126 and 127.
  for (const uint32_t first : {0, 64}) {
    EXPECT_EQ(macroblocks[first].quantiserScaleCode, 15u);
    EXPECT_LT(macroblocks[first + 62].quantiserScaleCode, 15u) << "there are bits to spare";
    EXPECT_EQ(macroblocks[first + 63].quantiserScaleCode, 31u);
  }
}

using MatrixSwitch = testing::TestWithParam<uint32_t>;

TEST_P(MatrixSwitch, OutlastsItsPictureAndTheStreamCarriesIt) {
  const FormatRecord format = FormatRecordOf(301);
  const ExtensionAndUserData defaults = DefaultExtension(301);
  const Picture calm = Synthetic(format, 96), busy = Synthetic(format, kFullNoise);
  for (const ExtensionAndUserData* extension :
       std::array<const ExtensionAndUserData*, 2>{&defaults, nullptr}) {
    ControlRecord control = VariantControl(format, GetParam(), 4);
    control.flags = RepeatSequenceHeaders;
    TestEncoder encoder(format, control, extension);
    // One encoder must take the three pictures in this order: the calm one shows the matrix it
    // starts with, the busy one brings the switch, and the calm one again shows that the switched
    // matrix stays in use.
    const Matrix own = encoder.RoundTrip(calm).fields[0].lumaMatrix;
    const Matrix switched = encoder.RoundTrip(busy).fields[0].lumaMatrix;
    EXPECT_NE(switched, own);
    const DecodedPicture later = encoder.RoundTrip(calm);
    EXPECT_EQ(later.fields[0].lumaMatrix, switched);
    EXPECT_GT(Psnr(later.picture, calm), 40);
  }
}

INSTANTIATE_TEST_SUITE_P(Exhaustive, MatrixSwitch, testing::Values(kVariantFast, kVariantFaster),
                         TierName);

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
