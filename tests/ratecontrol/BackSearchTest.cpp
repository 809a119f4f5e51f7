/*
 * Compares the codes that the back searches choose with a slow evaluation in plain integers. Each
 * round sets up a picture with random matrices, fills its units with random coefficients and works
 * out the expected code of each unit before the workers run. The quantiser steps depend on the
 * field that a unit lies in, so the filling and the evaluation both take them from the same Steps.
 */
#include "ratecontrol/search/BackSearch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "ratecontrol/AllocationBench.h"
#include "records/QuantiserScale.h"
#include "support/platform/Processor.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

/// The quantiser steps of one field.
struct Steps {
  // The product is shifted as a whole, since * binds tighter than <<: a product of 32 at precision
  // 1 gives a step of 32 << 2 = 128.
  int32_t operator()(uint32_t code, uint32_t block, uint32_t position) const {
    const IntraMatrix& matrix = block < 4 || rgb ? luma : chroma;
    return matrix[position] * QuantiserScale(code, field.qScaleType) << (3 - field.dctPrecision);
  }

  FieldCodingParameters field;
  bool rgb;
  const IntraMatrix& luma;
  const IntraMatrix& chroma;
};

// Tries the unit's own code and up to 11 coarser ones, so from 25 the codes 25 to 31, and sums how
// far the coefficients lie from the nearest multiple of their step.
uint32_t PlainBestCode(const MacroblockData& unit, uint32_t blocks, const Steps& steps) {
  uint32_t bestCode = unit.quantiserCode;
  int64_t best = INT64_MAX;
  for (uint32_t code = unit.quantiserCode; code <= std::min(unit.quantiserCode + 11u, 31u);
       ++code) {
    int64_t residual = 0;
    for (uint32_t b = 0; b < blocks; ++b) {
      for (uint32_t i = 1; i < 32; ++i) {
        const int32_t remainder = std::abs(unit.coefficients[b][i]) % steps(code, b, i);
        residual += std::min(remainder, steps(code, b, i) - remainder);
      }
    }
    // Strictly less, so that the finest of several equally good codes wins.
    if (residual < best) {
      best = residual;
      bestCode = code;
    }
  }
  return unit.dctCoded ? bestCode : unit.quantiserCode;
}

/// Coefficients of any size, or ones that were quantised before; or so few that codes tie or differ
/// by very little.
void Randomise(MacroblockData& unit, uint32_t blocks, const Steps& steps, std::mt19937& random) {
  constexpr int32_t kLargest = (1 << 22) - 1;
  unit.dctCoded = random() % 10 != 0;
  unit.quantiserCode = static_cast<uint8_t>(1 + random() % 31);
  // Up to 13 codes coarser, so the earlier code may lie beyond the 11 that are tried.
  const uint32_t earlierCode = std::min<uint32_t>(unit.quantiserCode + random() % 14, 31);
  const bool quantised = random() % 2;
  const uint32_t oneIn = random() % 2 ? 1 : 150;
  // The shift is 0, 6 or 12, for a range of 4194303, 65535 or 1023.
  const int32_t range = kLargest >> random() % 3 * 6;
  std::uniform_int_distribution<int32_t> anyValue(-range, range);
  for (uint32_t b = 0; b < blocks; ++b) {
    for (uint32_t i = 0; i < kBlockSize; ++i) {
      int32_t value = anyValue(random);
      // The evaluation sums these positions alone. The others keep their raw values, which would
      // upset a search that counted them.
      if (i >= 1 && i < 32) {
        if (quantised) value -= value % steps(earlierCode, b, i);
        if (random() % oneIn != 0) value = 0;
      }
      unit.coefficients[b][i] = value;
    }
  }
}

template <class Search>
using EveryBackSearch = testing::Test;
using BackSearches =
    testing::Types<CBackSearch, CBackSearch_SSE41, CBackSearchEx, CBackSearchEx_SSE41>;
TYPED_TEST_SUITE(EveryBackSearch, BackSearches);

TYPED_TEST(EveryBackSearch, ChoosesAsAPlainIntegerEvaluationDoes) {
  if (!HasSSE41() && (std::is_same_v<TypeParam, CBackSearch_SSE41> ||
                      std::is_same_v<TypeParam, CBackSearchEx_SSE41>)) {
    GTEST_SKIP() << "no SSE4.1";
  }
  std::mt19937 random(1);
  for (uint32_t round = 0; round < 16; ++round) {
    const bool rgb = round / 8;
    Workbench bench(
        SmallFormat({256, 96, rgb ? Sampling::k444 : Sampling::k422, 10}, Scan::kInterlaced), 4);
    bench.fieldParameters = {{{round % 4, round / 4 % 2 == 0}, {3 - round % 4, round % 2 == 0}}};
    IntraMatrix luma, chroma;
    for (IntraMatrix* matrix : {&luma, &chroma}) {
      for (uint8_t& entry : *matrix) {
        entry = static_cast<uint8_t>(1 + random() % (round % 3 ? 255 : 3));
      }
    }
    bench.extension.intraQuantiserMatrix = luma.data();
    bench.extension.chromaIntraQuantiserMatrix = chroma.data();
    bench.TakeExtension();

    Numbers expected;
    for (uint32_t u = 0; u < bench.grid.unitCount; ++u) {
      const Steps steps{bench.fieldParameters[bench.grid.FieldOfPosition(u)], rgb, luma, chroma};
      Randomise(bench.Units()[u], bench.layout.blockCount, steps, random);
      expected.push_back(PlainBestCode(bench.Units()[u], bench.layout.blockCount, steps));
    }
    // If the units already held the expected codes, a search that did nothing would pass.
    ASSERT_NE(Codes(bench), expected);
    bench.RunWorkers([](Workbench::Worker& worker) { TypeParam(worker.fields).SearchRows(); });
    EXPECT_EQ(Codes(bench), expected) << "round " << round;
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
