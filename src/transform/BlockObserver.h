#pragma once

#include <cstdint>
#include <span>

#include "records/MacroblockData.h"
#include "records/WorkBalancer.h"

namespace quarn_ostel_zi4dov_encoder {

/// Measures the blocks of each position while a walk over the positions holds them, so that the
/// host's samples are read once. The calls of one stretch come from one worker, in order.
class IBlockObserver {
 public:
  virtual ~IBlockObserver() = default;

  virtual void BeginStretch(const Stretch& stretch) = 0;
  /// All blocks of a position of the stretch, as the sample source gathers them.
  virtual void Observe(uint32_t position, std::span<const SampleBlock> blocks) = 0;
  virtual void EndStretch(const Stretch& stretch) = 0;
};

}  // namespace quarn_ostel_zi4dov_encoder
