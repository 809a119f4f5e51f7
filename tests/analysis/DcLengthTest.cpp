#include <gtest/gtest.h>

#include <optional>
#include <vector>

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
    pass.SaveAndEstimateDCLength();
    if (worker.coding.worker.IsFirst()) first.assign(units.begin(), units.end());
    bench.barrier.Wait("first lengths");
    pass.RestoreAndEstimateDCLength();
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

struct DcResult {
  std::vector<int32_t> dcs;
  std::vector<uint32_t> lengths;

  bool operator==(const DcResult&) const = default;
};

DcResult Collect(std::span<const MacroblockData> units, uint32_t blockCount) {
  DcResult result;
  for (const MacroblockData& unit : units) {
    for (uint32_t b = 0; b < blockCount; ++b) {
      result.dcs.push_back(unit.coefficients[b][0]);
      result.lengths.push_back(unit.blockDcLength[b]);
    }
    result.lengths.push_back(unit.dcLength);
  }
  return result;
}

// The workers share the slices as they come, so each slice must be passed over exactly once, with
// its own field's quantiser, whoever takes it: a slice passed twice quantises its DCs twice.
TEST(DcPass, AnyNumberOfWorkersGivesTheDcsAndLengthsOfOne) {
  const PictureFormat size{16 * 24, 128, Sampling::k422, 10};
  for (const Scan scan : {Scan::kProgressive, Scan::kInterlaced}) {
    for (const uint32_t sliceLength : {1u, 5u, 24u}) {
      std::optional<std::pair<DcResult, DcResult>> oneWorker;
      for (const uint32_t workers : {1u, 2u, 5u, 8u}) {
        SCOPED_TRACE(testing::Message() << "slices of " << sliceLength << ", " << workers
                                        << " workers, fields: " << (scan == Scan::kInterlaced));
        FormatRecord format = SmallFormat(size, scan);
        format.macroblocksPerSlice = sliceLength;
        Workbench bench(format, workers);
        bench.fieldParameters = {{{1, false}, {3, false}}};
        bench.LoadSynthetic(200);
        bench.TransformAndGather();
        const std::span units = bench.Units();
        for (uint32_t u = 0; u < units.size(); ++u) units[u].dctCoded = u % 7 != 3;

        DcResult first;
        bench.RunWorkers([&](Workbench::Worker& worker) {
          CDCLengthEstimatorEx pass(worker.fields);
          pass.SaveAndEstimateDCLength();
          if (worker.coding.worker.IsFirst()) first = Collect(units, bench.layout.blockCount);
          bench.barrier.Wait("first lengths");
          pass.RestoreAndEstimateDCLength();
        });
        const DcResult second = Collect(units, bench.layout.blockCount);
        if (!oneWorker) {
          oneWorker.emplace(first, second);
          EXPECT_NE(first, second) << "the second pass must differ to tell the passes apart";
          continue;
        }
        EXPECT_EQ(first, oneWorker->first);
        EXPECT_EQ(second, oneWorker->second);
      }
    }
  }
}

// The second pass leaves every unit as one pass over the transform's DCs with the same modes would,
// in the slices where the first made a unit DPCM and in those where it made none.
TEST(DcPass, SecondPassEndsAsOnePassOverTheTransformsDcs) {
  constexpr uint32_t kSliceLength = 6;
  FormatRecord format = SmallFormat({16 * 24, 64, Sampling::k422, 10}, Scan::kProgressive);
  format.macroblocksPerSlice = kSliceLength;
  const auto run = [&](bool twice) {
    Workbench bench(format, 3);
    bench.fieldParameters = {{{1, false}, {1, false}}};
    bench.LoadSynthetic(200);
    bench.TransformAndGather();
    const std::span units = bench.Units();
    // Every other slice has a DPCM unit.
    for (uint32_t u = 0; u < units.size(); ++u) {
      units[u].dctCoded = u / kSliceLength % 2 == 0 || u % kSliceLength != 2;
    }
    bench.RunWorkers([&](Workbench::Worker& worker) {
      CDCLengthEstimatorEx pass(worker.fields);
      if (twice) {
        pass.SaveAndEstimateDCLength();
        pass.RestoreAndEstimateDCLength();
      } else {
        pass.EstimateDCLength(false);
      }
    });
    // A DPCM unit keeps its DCs, and the lengths of the pass before.
    DcResult result;
    for (const MacroblockData& unit : units) {
      for (uint32_t b = 0; b < bench.layout.blockCount; ++b) {
        result.dcs.push_back(unit.coefficients[b][0]);
        if (unit.dctCoded) result.lengths.push_back(unit.blockDcLength[b]);
      }
      if (unit.dctCoded) result.lengths.push_back(unit.dcLength);
    }
    return result;
  };
  EXPECT_EQ(run(true), run(false));
}

// The tape form quantises every unit's DCs once in its single pass.
TEST(DcPass, TapeFormGivesTheDcsAndLengthsOfOneWorkerAtAnyCount) {
  const PictureFormat size{16 * 40, 96, Sampling::k444, 12};
  std::optional<DcResult> oneWorker;
  for (const uint32_t workers : {1u, 3u, 8u}) {
    SCOPED_TRACE(workers);
    FormatRecord format = SmallFormat(size, Scan::kInterlaced);
    format.macroblocksPerSlice = 1;
    Workbench bench(format, workers);
    bench.fieldParameters = {{{2, false}, {0, false}}};
    bench.LoadSynthetic(300);
    bench.TransformAndGather();
    bench.RunWorkers([&](Workbench::Worker& worker) {
      CDCLengthEstimator(worker.fields).EstimateDCLength(true);
    });
    const DcResult result = Collect(bench.Units(), bench.layout.blockCount);
    if (oneWorker) {
      EXPECT_EQ(result, *oneWorker);
    } else {
      oneWorker = result;
    }
  }
}

// Where the tape allocation estimates a unit for the first time in a picture, the estimate measures
// the DCs in place of the pass: as the pass does, and only once, however many codes follow.
TEST(DcPass, FirstTapeEstimateMeasuresTheDcsAsThePassDoes) {
  FormatRecord format = SmallFormat({16 * 12, 64, Sampling::k444, 12}, Scan::kInterlaced);
  format.macroblocksPerSlice = 1;
  const auto run = [&](bool pass) {
    Workbench bench(format, 1);
    bench.fieldParameters = {{{2, false}, {0, false}}};
    bench.LoadSynthetic(300);
    bench.TransformAndGather();
    const std::span units = bench.Units();
    if (pass) {
      bench.RunWorkers([&](Workbench::Worker& worker) {
        CDCLengthEstimator(worker.fields).EstimateDCLength(true);
      });
      return Collect(units, bench.layout.blockCount);
    }
    const auto estimator = CreateDctEstimator(bench.Coding(), EstimatorForm::kTape);
    estimator->MeasureDcsFirst();
    for (uint32_t u = 0; u < units.size(); ++u) {
      estimator->SetFieldParameters(bench.Fields().Field(bench.grid.FieldOfPosition(u)));
      units[u].dcLength = kDcLengthUnknown;
      for (const uint32_t code : {4u, 9u}) {
        estimator->EstimateLengthFromCoefficients(units[u], code);
      }
    }
    return Collect(units, bench.layout.blockCount);
  };
  EXPECT_EQ(run(false), run(true));
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
