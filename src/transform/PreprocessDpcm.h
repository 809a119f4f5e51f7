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
  virtual void PreprocessUnit(uint32_t position, MacroblockData& unit) const = 0;

 protected:
  void StoreComponentMean(MacroblockData& unit, uint32_t component) const;

  const CodingContext& context_;
};

/// Takes the samples from the host's picture, in whatever shift and stride the source reads.
class CPreprocessDpcmShiftStrideVideo : public CPreprocessDPCM {
 public:
  CPreprocessDpcmShiftStrideVideo(const CodingContext& context, const ISampleSource& source)
      : CPreprocessDPCM(context), source_(source) {}

  void PreprocessUnit(uint32_t position, MacroblockData& unit) const override;

 private:
  const ISampleSource& source_;
};

}  // namespace quarn_ostel_zi4dov_encoder
