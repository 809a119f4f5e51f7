/*
 * Fills each coding unit with its position's samples and derives the component means from them.
 * The walk and the single-unit entry points all end in the virtual GatherUnit, which picks the
 * source and writes either to the unit's own buffer or to a staging area.
 */
#include "transform/PreprocessDpcm.h"

#include <algorithm>

#include "support/Prefetch.h"
#include "transform/kernels/SampleKernels.h"
#include "transform/kernels/StreamCopy.h"

namespace quarn_ostel_zi4dov_encoder {

void CPreprocessDPCM::StoreComponentMean(MacroblockData& unit, const uint16_t* samples,
                                         uint32_t component) const {
  const ComponentLayout& region = context_.layout.components[component];
  const uint32_t count = region.SampleCount();
  // Half the count is added to round to nearest: 256 samples with a sum of 25728 give 25856 / 256
  // = 101. A sum of 100 gives 0, which is raised to 1 below.
  const uint32_t mean = (SumSamples(samples + region.firstSample, count) + count / 2) / count;
  // The syntax forbids a block_mean of 0.
  unit.componentMean[component] = static_cast<uint16_t>(std::max(mean, 1u));
}

void CPreprocessDPCM::PreprocessMacroblocks() {
  context_.ForEachPosition(Walk::kGathering, [&](uint32_t position) {
    Prefetch(context_.UnitAhead(position).samples,
             context_.layout.blockCount * sizeof(SampleBlock));
    context_.PrefetchGeometryAhead(position);
    for (const uint32_t index : context_.shuffleLists[position]) {
      PreprocessUnit(position, context_.macroblocks[index]);
    }
  });
}

void CPreprocessDPCM::PreprocessUnitThrough(uint32_t position, MacroblockData& unit,
                                            MacroblockSamples staging) const {
  unit.residualsInPlace = false;
  // The means are taken from staging here, so the streamed buffer need not be read back.
  GatherUnit(position, unit, staging);
  StreamCopy(staging, unit.samples, context_.layout.blockCount * sizeof(SampleBlock));
}

void CPreprocessDpcmShiftStrideVideo::GatherUnit(uint32_t position, MacroblockData& unit,
                                                 MacroblockSamples samples) const {
  // Must come before the means, which are summed from these samples.
  source_.GatherRegions(position, samples);
  for (uint32_t c = 0; c < kComponentCount; ++c) StoreComponentMean(unit, samples, c);
}

}  // namespace quarn_ostel_zi4dov_encoder
