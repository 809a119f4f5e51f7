#include "bitstream/DpcmCoding.h"

#include <limits>

#include "bitstream/VlcCodeTables.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

constexpr uint32_t kMaxRegionSamples = 256;
constexpr uint32_t kParameterBits = 4;
constexpr uint32_t kMaxRiceParameter = 11;
constexpr uint32_t kNotTried = std::numeric_limits<int32_t>::max();

DpcmRegion RegionOf(const CodingContext& context, const MacroblockData& unit, uint32_t component) {
  const ComponentLayout& layout = context.layout.components[component];
  return {unit.samples + layout.firstSample, layout.width, layout.SampleCount(),
          unit.componentMean[component], context.format.bitDepth};
}

/// As many zeros as the quotient, a one, and the remainder; or, for an escape, the whole residual.
CombinedCode RiceCode(uint32_t residual, uint32_t parameter, uint32_t bitDepth) {
  const uint32_t quotient = residual >> parameter;
  if (quotient >= kRiceEscapeQuotient) [[unlikely]] {
    return {1u << bitDepth | residual, kRiceEscapeQuotient + 1 + bitDepth};
  }
  const uint32_t one = 1u << parameter;
  return {one | (residual & (one - 1)), quotient + 1 + parameter};
}

}  // namespace

uint32_t CStudioBlockLengthEstimatorDPCM::EstimateDirection(const MacroblockData& unit,
                                                            bool reverse,
                                                            Parameters& parameters) const {
  const FormatRecord& format = context_.format;
  uint32_t total = 0;
  for (uint32_t c = 0; c < kComponentCount; ++c) {
    const DpcmRegion region = RegionOf(context_, unit, c);
    alignas(16) uint16_t residuals[kMaxRegionSamples];
    kernels_.mapResiduals(region, reverse, residuals);

    const bool fixed = format.fixedDpcmParameterFlag[c];
    const uint32_t last = fixed ? format.fixedDpcmParameter[c] : kMaxRiceParameter;
    uint32_t best = kNotTried;
    // No code is shorter than k + 1 bits, which soon rules out all larger parameters.
    for (uint32_t k = fixed ? last : 1; k <= last && region.count * (k + 1) < best; ++k) {
      const uint32_t bits = kernels_.countRiceBits(region, residuals, k);
      if (bits < best) {
        best = bits;
        parameters[c] = static_cast<uint8_t>(k);
      }
    }
    total += format.bitDepth + kParameterBits + best;
  }
  return total;
}

uint32_t CStudioBlockLengthEstimatorDPCM::EstimateLength(MacroblockData& unit, bool tryForward,
                                                         bool tryReverse) const {
  Parameters forwardParameters{};
  Parameters reverseParameters{};
  const uint32_t forward =
      tryForward ? EstimateDirection(unit, false, forwardParameters) : kNotTried;
  const uint32_t reverse =
      tryReverse ? EstimateDirection(unit, true, reverseParameters) : kNotTried;
  unit.dpcmDirection = reverse < forward;
  unit.dpcmParameter = reverse < forward ? reverseParameters : forwardParameters;
  return std::min(forward, reverse);
}

void CStudioBlockOutputEncoderDPCM::EncodeMacroBlock(const MacroblockData& unit,
                                                     BitWriter& output) const {
  BitWriter bits = output;
  for (uint32_t c = 0; c < kComponentCount; ++c) {
    const DpcmRegion region = RegionOf(context_, unit, c);
    const uint32_t count = region.count;
    const uint32_t bitDepth = region.bitDepth;
    const uint32_t parameter = unit.dpcmParameter[c];
    alignas(16) uint16_t residuals[kMaxRegionSamples];
    kernels_.mapResiduals(region, unit.dpcmDirection != 0, residuals);

    bits.PutBits(bitDepth + kParameterBits, region.mean << kParameterBits | parameter);
    for (uint32_t i = 0; i < count; i += 2) {
      const CombinedCode first = RiceCode(residuals[i], parameter, bitDepth);
      const CombinedCode second = RiceCode(residuals[i + 1], parameter, bitDepth);
      bits.PutBits(first.length + second.length,
                   uint64_t{first.code} << second.length | second.code);
    }
  }
  output = bits;
}

}  // namespace quarn_ostel_zi4dov_encoder
