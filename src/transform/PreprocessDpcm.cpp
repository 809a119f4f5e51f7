#include "transform/PreprocessDpcm.h"

#include <algorithm>

#include "support/Prefetch.h"
#include "transform/kernels/SampleKernels.h"

namespace quarn_ostel_zi4dov_encoder {

void CPreprocessDPCM::StoreComponentMean(MacroblockData& unit, uint32_t component) const {
  const ComponentLayout& region = context_.layout.components[component];
  const uint32_t count = region.SampleCount();
  const uint32_t mean = (SumSamples(unit.samples + region.firstSample, count) + count / 2) / count;
  // The syntax forbids a block_mean of 0.
  unit.componentMean[component] = static_cast<uint16_t>(std::max(mean, 1u));
}

void CPreprocessDPCM::PreprocessMacroblocks() {
  context_.ForEachPosition(Walk::kGathering, [&](uint32_t position) {
    Prefetch(context_.UnitAhead(position).samples,
             context_.layout.blockCount * sizeof(SampleBlock));
    for (const uint32_t index : context_.shuffleLists[position]) {
      PreprocessUnit(position, context_.macroblocks[index]);
    }
  });
}

void CPreprocessDpcmShiftStrideVideo::PreprocessUnit(uint32_t position,
                                                     MacroblockData& unit) const {
  source_.GatherRegions(position, unit.samples);
  for (uint32_t c = 0; c < kComponentCount; ++c) StoreComponentMean(unit, c);
}

}  // namespace quarn_ostel_zi4dov_encoder
