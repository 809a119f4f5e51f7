#include <gtest/gtest.h>

#include "analysis/DcLengthEstimator.h"
#include "kit/Workbench.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

TEST(DcPass, SecondPassPredictsPastDpcmUnitsFromTheUnquantisedDcs) {
  // Two flat fields of two slices each. Only a slice's first DCT unit has a difference to code.
  constexpr uint32_t kSample = 1000;
  constexpr uint32_t kSliceLength = 4;
  const PictureFormat size{16 * kSliceLength, 64, Sampling::k444, 12};
  Workbench bench(SmallFormat(size, Scan::kInterlaced), 3);
  bench.fieldParameters = {{{0, false}, {2, false}}};
  bench.Load(Picture(size, kSample));
  bench.TransformAndGather();
  const std::span units = bench.Units();
  for (uint32_t u = 0; u < units.size(); ++u) units[u].dctCoded = u % 2 == 1;

  std::vector<MacroblockData> first;
  bench.RunWorkers([&](Workbench::Worker& worker) {
    CDCLengthEstimatorEx pass(worker.fields);
    pass.SaveDCCoefficients();
    pass.EstimateDCLength(true);
    if (worker.coding.worker.IsFirst()) first.assign(units.begin(), units.end());
    bench.barrier.Wait("first lengths");
    pass.RestoreDCCoefficients();
    pass.EstimateDCLength(false);
  });

  for (uint32_t u = 0; u < units.size(); ++u) {
    SCOPED_TRACE(u);
    const uint32_t start = u / kSliceLength * kSliceLength;
    ASSERT_GT(first[start].dcLength, first[start + 1].dcLength);
    EXPECT_EQ(units[u].dcLength, first[u == start + 1 ? start : u].dcLength);
    const uint32_t precision = bench.fieldParameters[bench.grid.FieldOfPosition(u)].dctPrecision;
    const int32_t dc = units[u].dctCoded ? kSample << precision : 64 * kSample;
    for (uint32_t b = 0; b < kMaxBlocks; ++b) EXPECT_EQ(units[u].coefficients[b][0], dc);
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
