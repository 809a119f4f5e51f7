/*
 * Measures and writes macroblocks as Rice-coded prediction residuals. EstimateLength prices the
 * scan directions asked for and stores the cheaper one with its parameters in the unit, where
 * EncodeMacroBlock picks them up, so the estimate must come first. The two also share
 * residualsInPlace, which tells whether the unit's sample buffer now holds forward residuals.
 */
#include "bitstream/DpcmCoding.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quarn_ostel_zi4dov_encoder {
namespace {

// The local residual buffers have this size, so no component may have more samples.
constexpr uint32_t kMaxRegionSamples = 256;
constexpr uint32_t kParameterBits = 4;
constexpr uint32_t kMaxRiceParameter = 11;
constexpr uint32_t kNotTried = std::numeric_limits<int32_t>::max();

// The region points into the unit's own buffer, which holds residuals instead of samples once
// residualsInPlace is set.
DpcmRegion RegionOf(const CodingContext& context, const MacroblockData& unit, uint32_t component) {
  const ComponentLayout& layout = context.layout.components[component];
  return {unit.samples + layout.firstSample, layout.width, layout.SampleCount(),
          unit.componentMean[component], context.format.bitDepth};
}

/// One code at a time, for four that are not whole in their group.
void PutRiceCodes(const DpcmRegion& region, const uint16_t* residuals, uint32_t parameter,
                  BitWriter& bits) {
  for (int i = 0; i < 4; ++i) {
    const uint32_t residual = residuals[i];
    const uint32_t quotient = residual >> parameter;
    if (quotient >= kRiceEscapeQuotient) {
      // The quotient's zeros stop at the escape count; after the 1 comes the whole residual in
      // bitDepth bits.
      bits.PutBits(kRiceEscapeQuotient + 1 + region.bitDepth, residual | 1u << region.bitDepth);
    } else {
      // Writes the quotient as zeros, then a 1, then the low bits. With parameter 2, a residual of
      // 13 has quotient 3 and low bits 01: 000101, if 3 is below the escape quotient.
      bits.PutBits(quotient + 1 + parameter,
                   (residual & ((1u << parameter) - 1)) | 1u << parameter);
    }
  }
}

}  // namespace

// The forward scan reads each line of samples before it stores the line's residuals, and keeps
// what the next line needs, so it can map them in place.
uint32_t CStudioBlockLengthEstimatorDPCM::EstimateDirection(MacroblockData& unit, bool reverse,
                                                            bool inPlace,
                                                            Parameters& parameters) const {
  const FormatRecord& format = context_.format;
  const bool mapped = unit.residualsInPlace;
  uint32_t total = 0;
  for (uint32_t c = 0; c < kComponentCount; ++c) {
    const DpcmRegion region = RegionOf(context_, unit, c);
    alignas(16) uint16_t own[kMaxRegionSamples];
    uint16_t* const residuals =
        inPlace ? unit.samples + context_.layout.components[c].firstSample : own;
    // Residuals that an earlier estimate left in place must not be mapped again.
    if (!mapped) kernels_.mapResiduals(region, reverse, residuals);

    const bool fixed = format.fixedDpcmParameterFlag[c];
    const uint32_t last = fixed ? format.fixedDpcmParameter[c] : kMaxRiceParameter;
    // A fixed parameter is tried just once. Otherwise the search ends early: with 256 samples and
    // a best of 1000 bits, k = 3 needs at least 1024. On a tie the smaller parameter stays.
    uint32_t best = kNotTried;
    // No code is shorter than k + 1 bits, which soon rules out all larger parameters.
    for (uint32_t k = fixed ? last : 1; k <= last && region.count * (k + 1) < best; ++k) {
      const uint32_t bits = kernels_.countRiceBits(region, residuals, k);
      if (bits < best) {
        best = bits;
        parameters[c] = static_cast<uint8_t>(k);
      }
    }
    // Counts the mean and the parameter, which EncodeMacroBlock writes ahead of each component's
    // codes.
    total += format.bitDepth + kParameterBits + best;
  }
  return total;
}

uint32_t CStudioBlockLengthEstimatorDPCM::EstimateLength(MacroblockData& unit, bool tryForward,
                                                         bool tryReverse,
                                                         bool mayReplaceSamples) const {
  if (unit.residualsInPlace && tryReverse) {
    throw std::logic_error("The samples have given way to the forward residuals");
  }
  // The reverse scan still needs the samples after the forward one has run, so they may be
  // replaced only when it is not tried.
  const bool inPlace = unit.residualsInPlace || (mayReplaceSamples && !tryReverse);
  Parameters forwardParameters{};
  Parameters reverseParameters{};
  const uint32_t forward =
      tryForward ? EstimateDirection(unit, false, inPlace, forwardParameters) : kNotTried;
  const uint32_t reverse =
      tryReverse ? EstimateDirection(unit, true, false, reverseParameters) : kNotTried;
  unit.residualsInPlace = inPlace;
  // A tie goes to forward. A direction that was not tried counts as the largest int32_t and so
  // loses to a measured one.
  unit.dpcmDirection = reverse < forward;
  unit.dpcmParameter = reverse < forward ? reverseParameters : forwardParameters;
  return std::min(forward, reverse);
}

void CStudioBlockOutputEncoderDPCM::EncodeMacroBlock(const MacroblockData& unit,
                                                     BitWriter& output) const {
  BitWriter bits = output;
  for (uint32_t c = 0; c < kComponentCount; ++c) {
    const DpcmRegion region = RegionOf(context_, unit, c);
    const uint32_t parameter = unit.dpcmParameter[c];
    alignas(16) uint16_t own[kMaxRegionSamples];
    const uint16_t* residuals = region.samples;
    if (!unit.residualsInPlace) {
      kernels_.mapResiduals(region, unit.dpcmDirection != 0, own);
      residuals = own;
    }
    RiceGroups groups;
    kernels_.packRiceCodes(region, residuals, parameter, groups);

    bits.PutBits(region.bitDepth + kParameterBits, region.mean << kParameterBits | parameter);
    // Codes go out eight at a time, then by fours, then singly, as far as their length demands.
    // The count must be a multiple of 8, or the remainder would go unwritten.
    for (uint32_t g = 0, count = region.count / 8; g < count; ++g) {
      const RiceGroups::Eight& group = groups.eights[g];
      if (group.length <= BitWriter::kMaxBitsAtOnce) [[likely]] {
        bits.PutBits(static_cast<uint32_t>(group.length), group.value);
        continue;
      }
      for (uint32_t half = 0; half < 2; ++half) {
        const auto length = static_cast<uint32_t>(group.fourLengths[half]);
        if (length <= BitWriter::kMaxBitsAtOnce) {
          bits.PutBits(length, group.fours[half]);
        } else {
          PutRiceCodes(region, residuals + 8 * g + 4 * half, parameter, bits);
        }
      }
    }
  }
  output = bits;
}

}  // namespace quarn_ostel_zi4dov_encoder
