/*
 * Checks the sample kernels for sums, deviations, line differences, box counts and streamed copies
 * against plain loops. The same 200 seeded blocks serve every case, so extremes and noise both
 * reach each kernel.
 */
#include "transform/kernels/SampleKernels.h"
#include "transform/kernels/StreamCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

#include "records/MacroblockData.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// In turns: white, black and white, faint noise and full noise.
std::vector<SampleBlock> TestBlocks() {
  std::mt19937 random(1);
  std::vector<SampleBlock> blocks(200);
  for (size_t b = 0; b < blocks.size(); ++b) {
    for (uint16_t& sample : blocks[b]) {
      const uint32_t noise = random() % 4096;
      // Noise is drawn even for white blocks, and b % 4 picks the kind; the box test relies on
      // this order.
      sample = std::array{4095u, noise % 2 * 4095, 2000 + noise % 8, noise}[b % 4];
    }
  }
  return blocks;
}

template <typename Range>
uint32_t Sum(const Range& values) {
  return std::accumulate(std::begin(values), std::end(values), 0u);
}

TEST(SampleKernelsTest, SumAndDeviationEqualThePlainOnes) {
  for (const SampleBlock& block : TestBlocks()) {
    // Both the mean and the final average drop their remainder, and the kernel must do the same.
    const int mean = Sum(block) / 64;
    uint32_t distances = 0;
    for (const int sample : block) distances += std::abs(sample - mean);
    ASSERT_EQ(SumSamples(block.data(), 64), Sum(block));
    ASSERT_EQ(MeanAbsoluteDeviation(block.data()), distances / 64);
  }
}

TEST(SampleKernelsTest, LineDifferencesAddUpWithinTheLinesAskedFor) {
  LineDifferences sums{};
  uint32_t horizontal[8]{}, vertical[8]{};
  uint32_t count = 0;
  for (const SampleBlock& block : TestBlocks()) {
    // Runs through 0 to 8 lines, so no lines and a full block both occur, while the sums keep
    // growing across blocks.
    const uint32_t lines = count++ % 9;
    AddLineDifferences(block.data(), lines, sums);
    for (uint32_t i = 0; i < 8 * lines; ++i) {
      if (i % 8 != 0) horizontal[i / 8] += std::abs(block[i] - block[i - 1]);
      if (i >= 8) vertical[i / 8] += std::abs(block[i] - block[i - 8]);
    }
  }
  for (int y = 0; y < 8; ++y) {
    // Only the total of a line is compared; how it is spread over the entries is left open.
    EXPECT_EQ(Sum(sums.horizontal[y]), horizontal[y]) << "line " << y;
    EXPECT_EQ(Sum(sums.vertical[y]), vertical[y]) << "line " << y;
  }
}

TEST(SampleKernelsTest, ABoxIncludesItsBounds) {
  // Samples lie on the bounds: 2002 and 2005 in the faint noise, 4095 in the black and white. The
  // bound 65535 fails if compared as signed 16-bit, where it is -1.
  const uint16_t low[3] = {2002, 0, 4095}, high[3] = {2005, 2047, 65535};
  const std::vector<SampleBlock> blocks = TestBlocks();
  for (size_t b = 0; b < blocks.size(); b += 4) {
    const uint16_t* const three[3] = {blocks[b + 2].data(), blocks[b + 3].data(),
                                      blocks[b + 1].data()};
    uint32_t inside = 0;
    for (int i = 0; i < 64; ++i) {
      const auto within = [&](int c) { return low[c] <= three[c][i] && three[c][i] <= high[c]; };
      inside += within(0) && within(1) && within(2);
    }
    ASSERT_EQ(CountSamplesInBox(three, low, high), inside);
  }
}

// Every size that the transform streams, from any 16-byte boundary; nothing past the end moves.
TEST(SampleKernelsTest, AStreamCopyCopiesExactlyTheBytesAskedFor) {
  const std::vector<SampleBlock> blocks = TestBlocks();
  const auto* source = reinterpret_cast<const uint8_t*>(blocks.data());
  for (const size_t offset : {0, 16, 48}) {
    for (size_t bytes = 64; bytes <= kMaxBlocks * sizeof(CoefficientBlock); bytes += 64) {
      // The extra block leaves room for the offset and the 64 guard bytes.
      std::vector<CoefficientBlock> target(kMaxBlocks + 1);
      auto* first = reinterpret_cast<uint8_t*>(target.data()) + offset;
      std::fill_n(first, bytes + 64, uint8_t{0xA5});
      StreamCopy(source + offset, first, bytes);
      StreamFence();
      ASSERT_TRUE(std::equal(first, first + bytes, source + offset)) << bytes << " at " << offset;
      // A write past the end would replace guard bytes and lower the count.
      ASSERT_EQ(std::count(first + bytes, first + bytes + 64, 0xA5), 64)
          << bytes << " at " << offset;
    }
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
