#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "records/FormatRecord.h"
#include "records/MacroblockData.h"
#include "records/SourceGeometry.h"

namespace quarn_ostel_zi4dov_encoder {

/// Owns the records of all coding units, with their geometry filled in, and the coefficient and
/// sample buffers that they point to.
///
/// Where `lanes` workers share each row, worker k taking every k-th unit, the buffers of a lane's
/// units follow one another in a row, so that the lane reads them in order as the processor's
/// prefetcher expects; the units of a lane otherwise lie too far apart for it to follow.
class MacroblockStore {
 public:
  MacroblockStore(const FormatRecord& format, const MacroblockLayout& layout, uint32_t lanes = 1);

  std::span<MacroblockData> Records() { return records_; }

 private:
  std::vector<MacroblockData> records_;
  std::unique_ptr<CoefficientBlock[]> coefficients_;
  /// Whole cache lines, so that no line holds the samples of two units.
  struct alignas(64) SampleLine : std::array<uint16_t, 32> {};

  std::unique_ptr<SampleLine[]> samples_;
};

}  // namespace quarn_ostel_zi4dov_encoder
