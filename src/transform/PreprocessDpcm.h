#pragma once

#include <cstdint>

#include "records/CodingContext.h"
#include "transform/SampleSource.h"

namespace quarn_ostel_zi4dov_encoder {

/// Prepares the coding units for DPCM: gives each its samples and its component means.
class CPreprocessDPCM {
 public:
  explicit CPreprocessDPCM(const CodingContext& context) : context_(context) {}
  virtual ~CPreprocessDPCM() = default;

  /// Serves the units of the worker's contiguous share of positions.
  virtual void PreprocessMacroblocks();

  /// Gives one unit at a position its samples and component means.
  void PreprocessUnit(uint32_t position, MacroblockData& unit) const {
    unit.residualsInPlace = false;
    GatherUnit(position, unit, unit.samples);
  }

  /// The same for a walk that reads the samples again at once: gathers them into `staging`, room
  /// for a unit's samples, and streams them from there to the unit's buffer past the caches.
  /// StreamFence must follow before the next barrier wait.
  void PreprocessUnitThrough(uint32_t position, MacroblockData& unit,
                             MacroblockSamples staging) const;

 protected:
  /// Gathers the samples of a position into `samples`, and gives the unit their means.
  virtual void GatherUnit(uint32_t position, MacroblockData& unit,
                          MacroblockSamples samples) const = 0;

  void StoreComponentMean(MacroblockData& unit, const uint16_t* samples, uint32_t component) const;

  const CodingContext& context_;
};

/// Takes the samples from the host's picture, in whatever shift and stride the source reads.
class CPreprocessDpcmShiftStrideVideo : public CPreprocessDPCM {
 public:
  CPreprocessDpcmShiftStrideVideo(const CodingContext& context, const ISampleSource& source)
      : CPreprocessDPCM(context), source_(source) {}

  void GatherUnit(uint32_t position, MacroblockData& unit,
                  MacroblockSamples samples) const override;

 private:
  const ISampleSource& source_;
};

}  // namespace quarn_ostel_zi4dov_encoder
