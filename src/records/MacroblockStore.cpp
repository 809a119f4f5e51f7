#include "records/MacroblockStore.h"

#include "records/MacroblockGrid.h"
#include "support/platform/LargePages.h"

namespace quarn_ostel_zi4dov_encoder {

MacroblockStore::MacroblockStore(const FormatRecord& format, const MacroblockLayout& layout)
    : records_(MacroblockGrid(format).unitCount) {
  const size_t blocks = records_.size() * layout.blockCount;
  coefficients_ = std::make_unique_for_overwrite<CoefficientBlock[]>(blocks);
  constexpr size_t kLinesPerBlock = sizeof(SampleBlock) / sizeof(SampleLine);
  static_assert(kLinesPerBlock * sizeof(SampleLine) == sizeof(SampleBlock));
  samples_ = std::make_unique_for_overwrite<SampleLine[]>(blocks * kLinesPerBlock);
  PreferLargePages(coefficients_.get(), blocks * sizeof(CoefficientBlock));
  PreferLargePages(samples_.get(), blocks * sizeof(SampleBlock));
  for (size_t unit = 0; unit < records_.size(); ++unit) {
    records_[unit].coefficients = &coefficients_[unit * layout.blockCount];
    records_[unit].samples = samples_[unit * layout.blockCount * kLinesPerBlock].data();
  }
  FillSourceGeometry(format, layout, records_);
}

}  // namespace quarn_ostel_zi4dov_encoder
