/*
 * Times single stages of the encoder on one small prepared picture, each as a template over the
 * class or function that does the work, so that the variants for different instruction sets run
 * the same loop on the same input. Each run builds its own Strip, whose constructor brings the
 * units to the state that the estimators, the search and the writers start from. Strip::Measure
 * then repeats the stage and reports the time for a block. Set-up of the strip and of the stage's
 * object stays outside the timed loop.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Benchmarks.h"
#include "bitstream/BlockLengthEstimatorDct.h"
#include "bitstream/BlockOutputEncoderDct.h"
#include "bitstream/DpcmCoding.h"
#include "kit/Workbench.h"
#include "ratecontrol/search/BackSearch.h"
#include "support/platform/Processor.h"
#include "transform/kernels/DctKernels.h"

namespace quarn_ostel_zi4dov_encoder::bench {
namespace {

// Estimating, searching and writing share this code, so that their times refer to the same
// quantisation.
constexpr uint8_t kCode = 6;

/// A strip of a 4:2:2 picture, from calm to busy, ready to be written at kCode.
class Strip : public test::Workbench {
 public:
  // The output buffer holds 1 MiB, and each writing pass must fit into it.
  Strip() : Workbench(test::SmallFormat({768, 32})), output_(1 << 20) {
    fieldParameters[0] = {.dctPrecision = 2, .qScaleType = false};
    LoadSynthetic(300);
    TransformAndGather();
    CStudioBlockLengthEstimatorDCT dct(Coding());
    dct.SetFieldParameters(Fields().Field(0));
    // Leaves each unit with its DC bits and DPCM length estimated and marked for the DCT. Both
    // writers can then start from the same strip.
    for (MacroblockData& unit : Units()) {
      dct.EstimateDCBits(unit);
      CStudioBlockLengthEstimatorDPCM(Coding()).EstimateLength(unit, true, false);
      unit.dctCoded = true;
      // Puts the end of the scan at the full block size, so that no block starts out with a
      // shortened scan.
      unit.scanEnd.fill(kBlockSize);
    }
  }

  // Starts at the front of the buffer on each call, so a pass that calls it once overwrites the
  // output of the pass before.
  BitWriter Output() { return BitWriter(output_.data()); }

  /// Times a pass over the strip, and reports the time for each 8x8 block.
  template <class Pass>
  void Measure(benchmark::State& state, Pass pass) {
    for (auto _ : state) {
      pass();
      // Makes the compiler treat memory as read here, so that it cannot drop the results of a pass
      // that nothing else uses.
      benchmark::ClobberMemory();
    }
    // The rate of blocks, inverted, is seconds for a block: 1000 blocks in a pass of 100
    // microseconds show as 100 ns.
    state.counters["block"] = {
        static_cast<double>(grid.unitCount * layout.blockCount),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert};
  }

 private:
  std::vector<uint8_t> output_;
};

template <class Transform>
void GatherAndTransform(benchmark::State& state) {
  Strip strip;
  Transform transform(strip.Coding(), strip.Source(), TransformScope::kAllUnits);
  strip.Measure(state, [&] { transform.TransformMacroblocks(); });
}

/// The bit-exact DCT kernel alone, over blocks of 12-bit noise that stay in the cache.
template <void (*Kernel)(const uint16_t*, int32_t*, bool)>
void ExactDct(benchmark::State& state) {
  constexpr size_t kBlocks = 256;
  std::vector<SampleBlock> blocks(kBlocks);
  std::vector<CoefficientBlock> coefficients(kBlocks);
  // A fixed seed gives each kernel the same noise in every run, so their times can be compared.
  std::mt19937 random(1);
  for (SampleBlock& block : blocks) {
    // The remainder keeps samples from 0 to 4095, the 12-bit range.
    for (uint16_t& sample : block) sample = static_cast<uint16_t>(random() % 4096);
  }
  for (auto _ : state) {
    for (size_t b = 0; b < kBlocks; ++b) Kernel(blocks[b].data(), coefficients[b].data(), false);
    benchmark::ClobberMemory();
  }
  state.counters["block"] = {
      static_cast<double>(kBlocks),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert};
}

template <class Estimator>
void EstimateDct(benchmark::State& state) {
  Strip strip;
  Estimator estimator(strip.Coding());
  estimator.SetFieldParameters(strip.Fields().Field(0));
  strip.Measure(state, [&] {
    for (MacroblockData& unit : strip.Units()) {
      // Without this, passes after the first could find the length for kCode already there and
      // time a lookup instead of the estimate.
      estimator.ClearCachedLength(unit, kCode);
      estimator.EstimateLengthFromCoefficients(unit, kCode);
    }
  });
}

template <class Search>
void SearchBack(benchmark::State& state) {
  Strip strip;
  Search search(strip.Fields());
  strip.Measure(state, [&] {
    // The search works on the units in place, so each pass sets the starting code again. This
    // small loop is part of the time.
    for (MacroblockData& unit : strip.Units()) unit.quantiserCode = kCode;
    search.SearchRows();
  });
}

template <class Writer>
void WriteDct(benchmark::State& state) {
  Strip strip;
  Writer writer(strip.Coding());
  writer.BeginField(strip.Fields().Field(0));
  // Done once before the loop, so the time covers the writing of the units but not the preparation
  // for the field and the code.
  writer.PrepareQuantiser(kCode);
  strip.Measure(state, [&] {
    BitWriter bits = strip.Output();
    for (const MacroblockData& unit : strip.Units()) writer.EncodeMacroBlock(unit, bits);
  });
}

template <class Estimator>
void EstimateDpcm(benchmark::State& state) {
  Strip strip;
  const Estimator estimator(strip.Coding());
  strip.Measure(state, [&] {
    // Uses the same two arguments as the constructor of Strip, so repeated passes redo the
    // estimate that the units already hold.
    for (MacroblockData& unit : strip.Units()) estimator.EstimateLength(unit, true, false);
  });
}

template <class Writer>
void WriteDpcm(benchmark::State& state) {
  Strip strip;
  const Writer writer(strip.Coding());
  strip.Measure(state, [&] {
    // One writer serves all units of a pass, so their bits follow one another as in a stream.
    BitWriter bits = strip.Output();
    for (const MacroblockData& unit : strip.Units()) writer.EncodeMacroBlock(unit, bits);
  });
}

}  // namespace

void RegisterKernelBenchmarks() {
  const auto add = [](const char* name, void (*measure)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, measure)->Unit(benchmark::kMicrosecond);
  };
  // These need no check, since SSE2 belongs to every x86-64 processor.
  add("ExactDct/SSE2", ExactDct<ForwardDctExactSse2>);
  add("Transform/exact/SSE2", GatherAndTransform<CTransformDctTARVEX>);
  add("Transform/float/SSE2", GatherAndTransform<CTransformDctTARVEX_ipp>);
  add("Transform/fast32/SSE2", GatherAndTransform<CTransformDctFullPrecisionHighSpeed>);
  add("Transform/fast16/SSE2", GatherAndTransform<CTransformDctReducedPrecisionHighestSpeed>);
  add("EstimateDct/SSE2", EstimateDct<CStudioBlockLengthEstimatorDCT>);
  add("EstimateDpcm/SSE2", EstimateDpcm<CStudioBlockLengthEstimatorDPCM>);
  add("SearchBack/SSE2", SearchBack<CBackSearch>);
  add("WriteDct/SSE2", WriteDct<CStudioBlockOutputEncoderDCT>);
  add("WriteDpcm/SSE2", WriteDpcm<CStudioBlockOutputEncoderDPCM>);
  // Instructions that the processor lacks would end the whole program, so these are registered
  // only where they can run. The classes named _SSE3 fall under this check too.
  if (IsSSSE3Supported()) {
    add("ExactDct/SSSE3", ExactDct<ForwardDctExactSsse3>);
    add("Transform/exact/SSSE3", GatherAndTransform<CTransformDctTARVEX_SSSE3>);
    add("EstimateDct/SSSE3", EstimateDct<CStudioBlockLengthEstimatorDCT_SSE3>);
    add("EstimateDpcm/SSSE3", EstimateDpcm<CStudioBlockLengthEstimatorDPCM_SSE3>);
    add("WriteDct/SSSE3", WriteDct<CStudioBlockOutputEncoderDCT_SSE3>);
    add("WriteDpcm/SSSE3", WriteDpcm<CStudioBlockOutputEncoderDPCM_SSE3>);
  }
  // Has a check of its own, as a processor can have SSSE3 without SSE4.1.
  if (HasSSE41()) add("SearchBack/SSE4.1", SearchBack<CBackSearch_SSE41>);
}

}  // namespace quarn_ostel_zi4dov_encoder::bench
