// The lanes, on formats and options that no format code has.
#include <gtest/gtest.h>

#include "encoder/TestEncoder.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

struct LaneCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*adapt)(FormatRecord& format, ControlRecord& control);
};

// The suite takes its test names from this output, so a name may hold only letters, digits and
// underscores.
std::ostream& operator<<(std::ostream& stream, const LaneCase& test) { return stream << test.name; }

// Expects a format with a single row whose values divide evenly by the row count; 256 units in 4
// rows become 64 each. The undecided targets are filled last because they copy the row target
// after its division.
void SplitRows(FormatRecord& format, uint32_t rows) {
  format.unitRows = rows;
  format.unitsPerRow /= rows;
  format.rowTarget /= rows;
  format.patternRowTarget /= rows;
  format.undecidedRowTarget.fill(format.rowTarget);
}

// Quality mode 2 selects the plain lane allocator.
constexpr LaneCase kLaneCases[] = {
    {"PlainAllocator", [](FormatRecord& f, ControlRecord&) { f.qualityMode = 2; }},
    {"FourRows",
     [](FormatRecord& f, ControlRecord&) {
       f.qualityMode = 2;
       SplitRows(f, 4);
     }},
    {"Interlaced",
     [](FormatRecord& f, ControlRecord&) {
       f.isInterlace = true;
       f.isProgressive = false;
       SplitRows(f, 2);
     }},
    {"PatternB",
     [](FormatRecord& f, ControlRecord& c) {
       c.flags = QuantiserPatternMode;
       // Replaces the whole format, so the selector and the split have to follow it.
       f = Miniature(1201, true);
       f.quantiserPatternSelector = 4;
       SplitRows(f, 2);
     }},
    {"Carrying", [](FormatRecord& f, ControlRecord&) { f.carryToUnitPlus6 = true; }},
    {"AdaptiveAndSeeded",
     [](FormatRecord& f, ControlRecord& c) {
       f.aqStrength = 3;
       f.aqFixedReference = false;
       c.variant.seededSearch = true;
     }},
    {"NoDpcm", [](FormatRecord& f, ControlRecord&) { f.isDpcmAllowed = false; }},
};

using Lanes = testing::TestWithParam<LaneCase>;

TEST_P(Lanes, GiveOneStreamWithinTheBudgetForAnyWorkerCount) {
  FormatRecord format = Miniature(1201);
  ControlRecord control = ControlFor(format);
  const ExtensionAndUserData extension = DefaultExtension(1201);
  // Has to come before the encoders are made, as it changes both the format and the control.
  GetParam().adapt(format, control);
  // In the second, a lossless row is followed by one that is not.
  std::vector pictures = {Synthetic(format, 96), Synthetic(format, 300), Synthetic(format, 8)};
  // The first half of each plane becomes flat, which costs few bits to code without loss.
  for (auto& plane : pictures[1].planes) std::fill_n(plane.begin(), plane.size() / 2, 2000);

  // The stream of this encoder is the reference for the runs with 4 and 8 workers below, after it
  // has been checked for quality and budget.
  TestEncoder single(format, control, &extension);
  Decoder decoder;
  std::vector<Bytes> expected;
  for (const Picture& picture : pictures) {
    expected.push_back(single.Encode(picture));
    const DecodedPicture decoded = decoder.Decode(expected.back());
    EXPECT_GT(Psnr(decoded.picture, picture), 30);
    EXPECT_LE(BudgetUsed(expected.back(), format), 1);
    if (!format.isDpcmAllowed) {
      // Without DPCM, all 256 macroblocks must be DCT coded.
      EXPECT_EQ(CountDct(decoded), 256u);
    }
  }
  for (const uint32_t workers : {4, 8}) {
    control.threadCount = workers;
    TestEncoder encoder(format, control, &extension);
    // The pictures go through one encoder in the same order as before, so state carried between
    // them is compared as well.
    for (size_t n = 0; n < pictures.size(); ++n) {
      EXPECT_TRUE(encoder.Encode(pictures[n]) == expected[n])
          << workers << " workers, picture " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(NonTape, Lanes, testing::ValuesIn(kLaneCases),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
