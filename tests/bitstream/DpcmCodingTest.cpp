/*
 * Checks the DPCM length estimators and block writers, in their SSE2 and SSSE3 forms, against a
 * slow evaluation that builds the code as a string of binary digits. The plain side predicts the
 * samples, folds the residuals into code numbers, tries the Rice parameters and keeps the shortest
 * string per component. A test prepares the first unit of a workbench, lets Estimate choose
 * direction and parameters, then lets Write code the same unit. Estimate has to run first, because
 * it leaves its choice in the unit, where Write and the expectations look for it.
 */
#include "bitstream/DpcmCoding.h"

#include <gmock/gmock.h>

#include <stdexcept>

#include "bitstream/PlainCoding.h"
#include "bitstream/RandomCoding.h"
#include "support/platform/Processor.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using namespace test;

/// The code numbers of a component's residuals, in scan order.
std::vector<int> PlainResiduals(const Workbench& bench, const MacroblockData& unit, uint32_t c,
                                bool reverse) {
  const ComponentLayout& region = bench.layout.components[c];
  const int width = region.width, count = region.SampleCount();
  const int mid = 1 << (bench.format.bitDepth - 1);
  const auto at = [&](int line, int column) -> int {
    // Neighbours above or to the left of the component read as mid range, so at 10 bits the first
    // sample is predicted from 512 alone. In reverse the index is mirrored over the whole
    // component: index 0 of 256 reads sample 255.
    if (line < 0 || column < 0) return mid;
    const int index = line * width + column;
    return unit.samples[region.firstSample + (reverse ? count - 1 - index : index)];
  };

  std::vector<int> numbers;
  for (int i = 0; i < count / width; ++i) {
    for (int j = 0; j < width; ++j) {
      const int left = at(i, j - 1), top = at(i - 1, j), corner = at(i - 1, j - 1);
      const int low = std::min(left, top), high = std::max(left, top);
      // The clamp holds left + top - corner between the two neighbours. Left 10, top 20 and corner
      // 12 predict 18, and the selector below becomes (10 + 20) / 2 = 15.
      const int prediction = std::clamp(left + top - corner, low, high);
      int selector = (std::min(low, corner) + std::max(high, corner)) / 2;
      // The selector only decides the sign: above the prediction it negates the residual. On a tie
      // the mean decides, so a decoder needs the mean, which PlainShortestCoding puts ahead of the
      // codes.
      if (selector == prediction) selector = unit.componentMean[c];
      const int residual = (at(i, j) - prediction) * (selector > prediction ? -1 : 1);
      // Wraps the residual modulo the sample range into -mid to mid - 1. At 10 bits a residual of
      // 600 becomes -424.
      const int wrapped = ((residual + mid) & (2 * mid - 1)) - mid;
      // Interleaves the signs, so 0, -1, 1, -2 become 0, 1, 2, 3. The largest number is 2 * mid -
      // 1, which still fits in bitDepth digits.
      numbers.push_back(wrapped >= 0 ? 2 * wrapped : -2 * wrapped - 1);
    }
  }
  return numbers;
}

std::string PlainRiceCodes(const std::vector<int>& numbers, uint32_t parameter, uint32_t bitDepth) {
  std::string digits;
  for (const int number : numbers) {
    // A quotient of 11 is the escape: the number follows whole instead of its low digits. Below
    // that, 13 with parameter 2 has quotient 3 and gives 0001, then 01.
    const int quotient = std::min(number >> parameter, 11);
    digits.append(quotient, '0').append("1");
    digits += Digits(number, quotient == 11 ? bitDepth : parameter);
  }
  return digits;
}

struct Coding {
  std::string digits;
  std::array<uint8_t, 3> parameters{};
};

Coding PlainShortestCoding(const Workbench& bench, const MacroblockData& unit, bool reverse) {
  const FormatRecord& format = bench.format;
  Coding coding;
  for (uint32_t c = 0; c < 3; ++c) {
    const std::vector<int> numbers = PlainResiduals(bench, unit, c, reverse);
    std::string best;
    for (uint32_t k = 1; k <= 11; ++k) {
      if (format.fixedDpcmParameterFlag[c] && k != format.fixedDpcmParameter[c]) continue;
      const std::string codes = PlainRiceCodes(numbers, k, format.bitDepth);
      // Only a strictly shorter string replaces the best, so of equally short parameters the
      // smallest wins. The coders under test must settle ties alike, since the tests compare the
      // parameters too.
      if (!best.empty() && codes.size() >= best.size()) continue;
      best = codes;
      coding.parameters[c] = k;
    }
    coding.digits += Digits(unit.componentMean[c], format.bitDepth);
    coding.digits += Digits(coding.parameters[c], 4) + best;
  }
  return coding;
}

/// Noise of any amplitude, which wraps round the range, with or without black and white spikes.
void FillSamples(const Workbench& bench, Dice& dice, MacroblockData& unit) {
  const uint32_t range = 1 << bench.format.bitDepth;
  for (uint32_t c = 0; c < 3; ++c) {
    const ComponentLayout& region = bench.layout.components[c];
    const uint32_t base = dice.Between(1, range - 1);
    const uint32_t amplitude = 1 << dice.Between(0, bench.format.bitDepth);
    const uint32_t spikeDistance = 1 << dice.Below(12);
    for (uint32_t i = 0; i < region.SampleCount(); ++i) {
      // A spike is 0 or the largest sample. Other samples may run past the top and wrap to small
      // values, which gives the residuals large jumps.
      unit.samples[region.firstSample + i] = dice.OneIn(spikeDistance)
                                                 ? dice.Below(2) * (range - 1)
                                                 : (base + dice.Below(amplitude)) % range;
    }
    // Nothing is gathered here, so the mean is set by hand. It need not be the true mean, but it
    // must fit in bitDepth digits, hence the cap.
    unit.componentMean[c] = std::min(base + amplitude / 2, range - 1);
  }
}

/// The parameter tells whether the SSSE3 forms are under test.
class DpcmCodingTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the SSSE3 code is not called on a
    // processor without it.
    if (GetParam() && !IsSSSE3Supported()) GTEST_SKIP();
  }

  static uint32_t Estimate(Workbench& bench, bool forward, bool reverse,
                           bool mayReplaceSamples = false) {
    const CStudioBlockLengthEstimatorDPCM sse2(bench.Coding());
    const CStudioBlockLengthEstimatorDPCM_SSE3 ssse3(bench.Coding());
    return (GetParam() ? ssse3 : sse2)
        .EstimateLength(bench.Units()[0], forward, reverse, mayReplaceSamples);
  }

  static std::string Write(Workbench& bench) {
    const CStudioBlockOutputEncoderDPCM sse2(bench.Coding());
    const CStudioBlockOutputEncoderDPCM_SSE3 ssse3(bench.Coding());
    return WrittenDigits([&](BitWriter& bits) {
      (GetParam() ? ssse3 : sse2).EncodeMacroBlock(bench.Units()[0], bits);
    });
  }
};

TEST_P(DpcmCodingTest, MidGreyTakesTwoBitsASampleAndScansForward) {
  Workbench bench(SmallFormat({16, 16, Sampling::k422, 10}));
  bench.Load(Picture(PictureFormatOf(bench.format), 512));
  bench.TransformAndGather();
  // There are 256 + 128 + 128 samples of 2 bits each, and three times 10 bits of mean and 4 of
  // parameter: 1024 + 42 = 1066. Both directions cost the same, and the tie goes to forward.
  EXPECT_EQ(Estimate(bench, true, true), 1066u);
  EXPECT_EQ(bench.Units()[0].dpcmDirection, 0);
  // The mean 512 in 10 digits, parameter 1 in 4 digits, then 10 for each zero residual.
  EXPECT_THAT(Write(bench), testing::StartsWith("10000000000001101010"));
}

TEST_P(DpcmCodingTest, ChoosesCountsAndWritesAsThePlainEvaluation) {
  for (uint32_t seed = 0; seed < 150; ++seed) {
    SCOPED_TRACE(seed);
    Dice dice(seed);
    FormatRecord format = RandomFormat(dice, 16, 16);
    format.isVerticalHalfResolutionColour = !format.isRGB && dice.OneIn(4);
    for (uint32_t c = 0; c < 3; ++c) {
      format.fixedDpcmParameterFlag[c] = dice.OneIn(4);
      format.fixedDpcmParameter[c] = dice.Between(1, 11);
    }
    Workbench bench(format);
    MacroblockData& unit = bench.Units()[0];
    FillSamples(bench, dice, unit);
    // Both directions are evaluated once, before the estimators touch the unit, and serve all
    // three passes below.
    const Coding plain[] = {PlainShortestCoding(bench, unit, false),
                            PlainShortestCoding(bench, unit, true)};

    // Forward alone, reverse alone, then a free choice, in which reverse must be strictly shorter
    // to win.
    for (const auto& [forward, reverse] : {std::pair{true, false}, {false, true}, {true, true}}) {
      const bool direction =
          !forward || (reverse && plain[1].digits.size() < plain[0].digits.size());
      ASSERT_EQ(Estimate(bench, forward, reverse), plain[direction].digits.size());
      ASSERT_EQ(unit.dpcmDirection, direction);
      ASSERT_EQ(unit.dpcmParameter, plain[direction].parameters);
      ASSERT_EQ(Write(bench), plain[direction].digits);
    }
  }
}

TEST_P(DpcmCodingTest, ResidualsInPlaceOfTheSamplesCodeAsTheSamplesWould) {
  for (uint32_t seed = 0; seed < 50; ++seed) {
    SCOPED_TRACE(seed);
    Dice dice(seed);
    Workbench bench(RandomFormat(dice, 16, 16));
    MacroblockData& unit = bench.Units()[0];
    FillSamples(bench, dice, unit);
    // Must come before the first estimate, which may overwrite the samples that the plain
    // evaluation reads.
    const Coding plain = PlainShortestCoding(bench, unit, false);
    // The second estimate finds the residuals where the first left them.
    for (int estimate = 0; estimate < 2; ++estimate) {
      ASSERT_EQ(Estimate(bench, true, false, true), plain.digits.size());
      ASSERT_EQ(unit.dpcmParameter, plain.parameters);
    }
    ASSERT_EQ(Write(bench), plain.digits);
    // The unit now holds forward residuals, from which a reverse scan cannot be estimated, so the
    // call must refuse.
    ASSERT_THROW(Estimate(bench, false, true), std::logic_error);
  }
}

TEST_P(DpcmCodingTest, GatheringBringsTheSamplesBack) {
  Workbench bench(SmallFormat({16, 16, Sampling::k422, 10}));
  bench.Load(Picture(PictureFormatOf(bench.format), 512));
  bench.TransformAndGather();
  const uint32_t forward = Estimate(bench, true, false, true);
  // Without this second gathering the unit would still hold forward residuals, and the reverse
  // estimate below would throw as in the test above.
  bench.TransformAndGather();
  EXPECT_EQ(Estimate(bench, false, true), forward);  // Mid grey reads alike both ways.
}

INSTANTIATE_TEST_SUITE_P(Forms, DpcmCodingTest, testing::Bool(),
                         [](const auto& form) { return form.param ? "Ssse3" : "Sse2"; });

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
