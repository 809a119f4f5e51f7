/*
 * Checks the forward DCT kernels against plain reference versions and fixed values. The exact
 * forms must match an integer sum bit for bit under both tie rules, the fast ones a flow graph in
 * 64-bit arithmetic, and the float one must stay within 1 of the true transform. Coefficients come
 * in zigzag order, with all but the first scaled by 16. TestBlocks feeds all three groups, while
 * the exact forms also get blocks built for extreme sums and for ties.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "records/IntraMatrix.h"
#include "support/platform/FloatDctKit.h"
#include "transform/kernels/DctKernels.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using ::testing::ElementsAre;

// Aligned to the size of an SSE register. It stays an aggregate, so {{4095}} sets the first entry
// and zeroes the other 63.
template <class T>
struct alignas(16) Aligned : std::array<T, 64> {};

using Block = Aligned<uint16_t>;
using Coefficients = Aligned<int32_t>;
using Line = std::array<int64_t, 8>;

template <class Sample>
Block MakeBlock(Sample sample) {
  Block block;
  for (int i = 0; i < 64; ++i) block[i] = static_cast<uint16_t>(sample(i / 8, i % 8));
  return block;
}

Block Ramp() {
  return MakeBlock([](int y, int x) { return 8 * y + x; });
}

// Only a view: a temporary passed in lives until the end of the full expression, which suffices
// within one EXPECT_THAT.
std::span<const int32_t> First(size_t count, const Coefficients& coefficients) {
  return {coefficients.data(), count};
}

double Cosine(int k) { return std::cos(k * std::numbers::pi / 16); }

/// The basis function of a frequency is sqrt(2) times the cosine of this multiple of pi / 16.
int Angle(int frequency, int position) {
  // Frequency 0 gets the angle 4 because sqrt(2) times cos(pi / 4) is 1, the constant basis
  // function. Frequency 3 at position 2 gets 5 * 3 = 15.
  return frequency == 0 ? 4 : (2 * position + 1) * frequency;
}

/// Flat blocks, the blocks that drive each coefficient to either end of its range, and noise.
std::vector<Block> TestBlocks() {
  std::vector<Block> blocks;
  for (int value : {0, 1, 2048, 4095}) blocks.push_back(MakeBlock([&](int, int) { return value; }));
  for (int i = 0; i < 64; ++i) {
    for (int sign : {1, -1}) {
      blocks.push_back(MakeBlock([&](int y, int x) {
        // White exactly where the signed basis function is positive, so all terms of that
        // coefficient pull the same way. The sign 1 gives its largest value and -1 its smallest.
        return sign * Cosine(Angle(i / 8, y)) * Cosine(Angle(i % 8, x)) > 0 ? 4095 : 0;
      }));
    }
  }
  // A fixed seed gives the same blocks on each run: full noise, pure black and white, and the
  // nearly flat 512 to 519.
  std::mt19937 random(1);
  for (int i = 0; i < 500; ++i) {
    blocks.push_back(MakeBlock([&](int, int) { return random() % 4096; }));
    blocks.push_back(MakeBlock([&](int, int) { return random() % 2 * 4095; }));
    blocks.push_back(MakeBlock([&](int, int) { return 512 + random() % 8; }));
  }
  return blocks;
}

/// The sum of the samples times weight(a, b), for their angles at a scan position.
template <class Weight>
auto WeightedSum(const Block& block, int position, Weight weight) {
  const int v = kZigZagScan[position] / 8, u = kZigZagScan[position] % 8;
  // The sum takes the type of the weight, so integer weights add without rounding and
  // floating-point ones as doubles.
  decltype(weight(0, 0)) sum = 0;
  for (int i = 0; i < 64; ++i) sum += block[i] * weight(Angle(u, i % 8), Angle(v, i / 8));
  return sum;
}

// Uses 2 cos(a) cos(b) = cos(a - b) + cos(a + b), so a weight is the sum of two table entries and
// already holds both factors sqrt(2). The result is 131072 times the coefficient before its scale
// of 16. For position 0 both angles are 4, which gives cosines[0] + cosines[8] = 131072 + 0, the
// plain sum of the samples.
int64_t ExactSum(const Block& block, int position) {
  static const auto cosines = [] {
    std::array<int64_t, 32> table;
    for (int k = 0; k < 32; ++k) table[k] = std::llround(131072 * Cosine(k));
    return table;
  }();
  return WeightedSum(block, position,
                     [](int a, int b) { return cosines[(a - b) & 31] + cosines[(a + b) & 31]; });
}

Coefficients PlainExactDct(const Block& block, bool tiesAwayFromZero) {
  Coefficients coefficients;
  for (int position = 0; position < 64; ++position) {
    // Exact, as the sum fits a double and the divisor is a power of two, so ties arrive as true
    // halves. nearbyint then takes them to even under the default rounding mode.
    const double quotient = static_cast<double>(ExactSum(block, position)) / 131072;
    const double rounded = tiesAwayFromZero ? std::round(quotient) : std::nearbyint(quotient);
    coefficients[position] = static_cast<int32_t>(rounded) * (position == 0 ? 1 : 16);
  }
  return coefficients;
}

/// Noise in which one sample is chosen so that the sum at `position` lies `distance` above a tie.
/// There is none if all the weights of the position are even and the distance is odd.
std::optional<Block> NearTie(int position, int distance, std::mt19937& random) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    Block block = MakeBlock([&](int, int) { return random() % 4096; });
    const size_t index = random() % 64;
    block[index] = 1;
    const int64_t withOne = ExactSum(block, position);
    block[index] = 0;
    const int64_t rest = ExactSum(block, position);
    for (; block[index] < 4096; ++block[index]) {
      // The mask gives the remainder modulo 131072 for negative sums too; a remainder of 65536 is
      // a tie.
      if (((rest + block[index] * (withOne - rest)) & 131071) == 65536 + distance) return block;
    }
  }
  return std::nullopt;
}

/// The form that reads lines a pitch apart, on the block as the right half of a region 16 samples
/// wide whose left half is noise. With a copy and without, it must give the same results, and the
/// copy must be the block.
void ForwardDctExactLinesSsse3OfRegion(const uint16_t* block, int32_t* coefficients,
                                       bool tiesAwayFromZero) {
  const Block left = MakeBlock([](int y, int x) { return (97 * y + 31 * x) % 4096; });
  // Eight samples are 16 bytes, so the right half starts on an aligned address as well.
  alignas(16) std::array<uint16_t, 128> region;
  for (int y = 0; y < 8; ++y) {
    std::copy_n(left.data() + 8 * y, 8, region.data() + 16 * y);
    std::copy_n(block + 8 * y, 8, region.data() + 16 * y + 8);
  }
  // Zeroed, so that lines the kernel fails to copy show up in the comparison.
  Block copy{};
  Coefficients withoutCopy;
  ForwardDctExactLinesSsse3(region.data() + 8, 16, copy.data(), coefficients, tiesAwayFromZero);
  ForwardDctExactLinesSsse3(region.data() + 8, 16, nullptr, withoutCopy.data(), tiesAwayFromZero);
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), block));
  EXPECT_TRUE(std::equal(withoutCopy.begin(), withoutCopy.end(), coefficients));
}

class ExactDctTest : public testing::TestWithParam<decltype(&ForwardDctExactSse2)> {
 protected:
  void SetUp() override {
    // SSE2 belongs to every x86-64 processor, while the other forms would hit an illegal
    // instruction without SSSE3.
    if (GetParam() != ForwardDctExactSse2 && !__builtin_cpu_supports("ssse3")) GTEST_SKIP();
  }

  static Coefficients Dct(const Block& block, bool tiesAwayFromZero = false) {
    Coefficients coefficients;
    GetParam()(block.data(), coefficients.data(), tiesAwayFromZero);
    return coefficients;
  }

  static void ExpectPlainResults(const std::vector<Block>& blocks) {
    for (const Block& block : blocks) {
      for (bool tiesAwayFromZero : {false, true}) {
        ASSERT_EQ(Dct(block, tiesAwayFromZero), PlainExactDct(block, tiesAwayFromZero))
            << testing::PrintToString(block) << ", ties away from zero: " << tiesAwayFromZero;
      }
    }
  }
};

TEST_P(ExactDctTest, GivesKnownValues) {
  // Only the top left sample is set. Position 1 is 4095 * 1.38704 = 5679.9, rounded to 5680 and
  // times 16 gives 90880.
  EXPECT_THAT(First(6, Dct({{4095}})), ElementsAre(4095, 90880, 90880, 85600, 126048, 85600));
  EXPECT_THAT(First(3, Dct(Ramp())), ElementsAre(2016, -2336, -18656));
  // Columns 0, 3, 4 and 7 are white, where horizontal frequency 4 is positive. Its coefficient is
  // 32 * 4095 * 16, the top of its range.
  EXPECT_EQ(Dct(MakeBlock([](int, int x) { return (x + 1) % 4 < 2 ? 4095 : 0; }))[14], 2096640);
  // 4192.5 and -60.5.
  EXPECT_EQ(Dct({{8, 3556}}, false)[1], 4192 * 16);
  EXPECT_EQ(Dct({{8, 3556}}, true)[1], 4193 * 16);
  EXPECT_EQ(Dct({{163, 914}}, false)[6], -60 * 16);
  EXPECT_EQ(Dct({{163, 914}}, true)[6], -61 * 16);
}

TEST_P(ExactDctTest, EqualsThePlainSum) { ExpectPlainResults(TestBlocks()); }

TEST_P(ExactDctTest, EqualsThePlainSumWhereFoldedValuesAreLargest) {
  // The largest sample where the line is in one set and the column is not, or the other way round,
  // for every two sets; the rest 0 or 1. These take the sums and differences of folded lines and
  // columns to either end of their range.
  std::vector<Block> blocks;
  for (int lines = 0; lines < 256; ++lines) {
    for (int columns = 0; columns < 256; ++columns) {
      const int rest = (lines + columns) % 2;
      blocks.push_back(
          MakeBlock([&](int y, int x) { return (lines >> y ^ columns >> x) & 1 ? 4095 : rest; }));
    }
  }
  ExpectPlainResults(blocks);
}

TEST_P(ExactDctTest, RoundsAtAndBesideTies) {
  std::mt19937 random(2);
  std::vector<Block> blocks;
  for (int position = 0; position < 64; ++position) {
    // Tie blocks matter most, so four are sought per position, each different because the
    // generator moves on.
    for (int distance : {-8192, -1, 0, 0, 0, 0, 1, 8192}) {
      if (const auto block = NearTie(position, distance, random)) blocks.push_back(*block);
    }
  }
  // Some of the 512 searches must fail: position 0 sums to multiples of 131072 and never comes
  // near a tie. The bound keeps the test from passing on too few blocks.
  ASSERT_GT(blocks.size(), 400U);
  ExpectPlainResults(blocks);
}

// Picked by index, so the order must match that of the values below.
constexpr const char* kExactFormNames[] = {"Sse2", "Ssse3", "Ssse3Lines"};

INSTANTIATE_TEST_SUITE_P(Forms, ExactDctTest,
                         testing::Values(ForwardDctExactSse2, ForwardDctExactSsse3,
                                         ForwardDctExactLinesSsse3OfRegion),
                         [](const auto& form) { return kExactFormNames[form.index]; });

// One pass over eight values, with results in order of frequency. Pairs of outputs share a product
// to save multiplications: with 4816 = 4017 + 799, the second output is 799 w + 4017 z and the
// last is 799 z - 4017 w. Each product is cut to an integer on its own, so regrouping terms that
// are equal on paper changes results.
Line PlainFastTransform(const Line& x) {
  // The shift rounds down, not towards zero: product(1, 5793) is 1 but product(-1, 5793) is -2.
  const auto product = [](int64_t a, int q12) { return a * q12 >> 12; };
  const int64_t s0 = x[0] + x[7], s1 = x[1] + x[6], s2 = x[2] + x[5], s3 = x[3] + x[4];
  const int64_t d0 = x[0] - x[7], d1 = x[1] - x[6], d2 = x[2] - x[5], d3 = x[3] - x[4];
  const int64_t e = s0 - s3, f = s1 - s2;
  const int64_t z = d1 + d2 + product(d0, 5793), w = d1 - d2 + product(d3, 5793);
  const int64_t q = d1 + d2 - product(d0, 5793), p = d1 - d2 - product(d3, 5793);
  return {s0 + s1 + s2 + s3,
          product(w - z, 799) + product(z, 4816),
          product(f, -3135) - product(e + f, -5352),
          product(p - q, 2276) + product(q, -1130),
          s0 - s1 - s2 + s3,
          product(p + q, -3406) - product(q, -1130),
          product(e - f, 2217) + product(f, -3135),
          product(z, 4816) - product(w + z, 4017)};
}

/// Either fast DCT in arithmetic that cannot wrap, by the bits it drops before each pass.
Coefficients PlainFastDct(const Block& block, int sampleBits, int firstPassBits) {
  std::array<Line, 8> columns;
  for (int y = 0; y < 8; ++y) {
    Line line;
    for (int x = 0; x < 8; ++x) line[x] = block[8 * y + x] >> sampleBits;
    line = PlainFastTransform(line);
    // Stored by frequency first, so the second pass again works on whole lines and the result is
    // read as [horizontal][vertical].
    for (int u = 0; u < 8; ++u) columns[u][y] = line[u] >> firstPassBits;
  }
  for (Line& column : columns) column = PlainFastTransform(column);
  Coefficients coefficients;
  for (int position = 0; position < 64; ++position) {
    const int64_t value = columns[kZigZagScan[position] % 8][kZigZagScan[position] / 8];
    // Puts back the bits dropped on the way, plus the factor 16. With 1 and 2 bits dropped,
    // position 0 is shifted by 3 and the others by 7.
    const int scaleBits = sampleBits + firstPassBits + (position == 0 ? 0 : 4);
    coefficients[position] = static_cast<int32_t>(value << scaleBits);
  }
  return coefficients;
}

Coefficients Fast32(const Block& block) {
  Aligned<int32_t> columns;
  Coefficients coefficients;
  WidenTransposed(block.data(), columns.data());
  ForwardDctFast32(columns.data(), coefficients.data());
  return coefficients;
}

Coefficients Fast16(const Block& block) {
  Aligned<int16_t> columns;
  Coefficients coefficients;
  HalveTransposed(block.data(), columns.data());
  ForwardDctFast16(columns.data(), coefficients.data());
  return coefficients;
}

TEST(FastDctTest, Fast32GivesKnownValues) {
  EXPECT_THAT(First(6, Fast32({{4095}})), ElementsAre(4095, 90848, 90848, 85616, 125984, 85616));
  EXPECT_THAT(First(3, Fast32(Ramp())), ElementsAre(2016, -2560, -18688));
  // The block with the largest operand in the first pass.
  EXPECT_THAT(First(8, Fast32({{0, 4095, 0, 0, 4095, 0, 0, 4095}})),
              ElementsAre(12285, -31936, 272608, 256848, -44320, 35456, -43648, 49152));

  Coefficients ofOne{{1}};
  // The true value is below 2 * 16. Rounding down a negated product gives 2 in the first pass
  // (-5352 >> 12 is -2) and 3 in the second (-10704 >> 12 is -3), hence 3 * 16.
  ofOne[12] = 48;
  for (int i : {3, 5, 23, 25, 43}) ofOne[i] = 32;
  for (int i : {7, 10, 14, 18, 28, 33, 35, 37, 39, 48, 54, 57, 63}) ofOne[i] = 16;
  EXPECT_EQ(Fast32({{1}}), ofOne);
}

TEST(FastDctTest, Fast16GivesKnownValues) {
  // 1023 is halved to 511, a row sums to 2044, dropping two bits leaves 511, and eight rows give
  // 4088, which times 8 is 2 * 16352.
  Coefficients ofRightHalf{{2 * 16352}};
  ofRightHalf[1] = 32 * -14848;
  ofRightHalf[6] = 32 * 5184;
  ofRightHalf[15] = 32 * -3488;
  ofRightHalf[28] = 32 * 2944;
  EXPECT_EQ(Fast16(MakeBlock([](int, int x) { return x < 4 ? 0 : 1023; })), ofRightHalf);

  Coefficients ofLowerHalf{{2 * 16352}};
  // Not the mirror image of the right half, because bits are dropped between the passes and so
  // rows and columns round differently.
  ofLowerHalf[2] = 32 * -14824;
  ofLowerHalf[9] = 32 * 5196;
  ofLowerHalf[20] = 32 * -3480;
  ofLowerHalf[35] = 32 * 2948;
  EXPECT_EQ(Fast16(MakeBlock([](int y, int) { return y < 4 ? 0 : 1023; })), ofLowerHalf);
}

TEST(FastDctTest, BothEqualThePlainFlowGraphWithoutWrapping) {
  for (const Block& block : TestBlocks()) {
    ASSERT_EQ(Fast32(block), PlainFastDct(block, 0, 0)) << testing::PrintToString(block);
    ASSERT_EQ(Fast16(block), PlainFastDct(block, 1, 2)) << testing::PrintToString(block);
  }
}

Coefficients Float(const Block& block) {
  Coefficients coefficients;
  ForwardDctFloat(block.data(), coefficients.data());
  return coefficients;
}

TEST(FloatDctTest, GivesKnownValues) {
  EXPECT_THAT(First(6, Float({{4095}})), ElementsAre(4095, 90879, 90879, 85606, 126053, 85606));
  EXPECT_THAT(First(3, Float(Ramp())), ElementsAre(2016, -2332, -18659));
  for (int value : {0, 1, 1023, 4095}) {
    EXPECT_EQ(Float(MakeBlock([&](int, int) { return value; })), Coefficients{{64 * value}});
  }
}

TEST(FloatDctTest, IsWithinOneOfTheTrueTransform) {
  std::array<double, 32> cosines;
  for (int k = 0; k < 32; ++k) cosines[k] = Cosine(k);
  // The factor 32 is 2 for the two factors sqrt(2) times the scale of 16.
  const auto weight = [&](int a, int b) { return 32 * cosines[a % 32] * cosines[b % 32]; };
  for (const Block& block : TestBlocks()) {
    const Coefficients coefficients = Float(block);
    ASSERT_EQ(coefficients[0], std::accumulate(block.begin(), block.end(), 0));
    for (int position = 1; position < 64; ++position) {
      ASSERT_NEAR(coefficients[position], WeightedSum(block, position, weight), 1.0) << position;
    }
  }
}

TEST(FloatDctTest, ConversionRoundsHalvesAwayFromZeroAndSaturates) {
  using Limits = std::numeric_limits<int32_t>;
  // Doubled, these are halves, the float just below 0.5, the odd number 8388609, and values beyond
  // either end. Adding 0.5 and truncating would get the fifth and sixth wrong, since the float
  // sums round up to 1 and 8388610.
  const Aligned<float> values{
      {0.25F, -0.25F, 1.25F, -1.25F, std::nextafter(0.25F, 0.0F), 4194304.5F, 0x1p30F, -1e20F}};
  Coefficients rounded;
  ConvertFloatToInt32(values.data(), rounded.data(), 8, 2.0F);
  EXPECT_THAT(First(8, rounded),
              ElementsAre(1, -1, 3, -3, 0, 8388609, Limits::max(), Limits::min()));
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
