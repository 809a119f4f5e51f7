#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "records/CodingContext.h"

namespace quarn_ostel_zi4dov_encoder {

/// The only way to the host's samples. It delivers them at the coded bit depth, with fill values in
/// place of what lies outside the picture, so that no later stage knows how the host stores them.
class ISampleSource {
 public:
  virtual ~ISampleSource() = default;

  /// Gathers as many blocks of a position of the current picture as `blocks` holds.
  virtual void GatherBlocks(uint32_t position, std::span<SampleBlock> blocks) const = 0;

  /// Gathers the three component regions of a position.
  virtual void GatherRegions(uint32_t position, MacroblockSamples samples) const = 0;
};

/// Chooses among the twelve sample-access instances, by the host's container, bits and steps.
std::unique_ptr<ISampleSource> CreateSampleSource(const CodingContext& context);

}  // namespace quarn_ostel_zi4dov_encoder
