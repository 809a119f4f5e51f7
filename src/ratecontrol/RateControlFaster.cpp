#include <algorithm>
#include <cmath>

#include "ratecontrol/RateControlFast.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// Moves sizes from around their mean to around 0.6 of it and spreads them by a quarter, so that
/// hard units get more than their proportion. All of it is unsigned and wraps.
class SizeRemapping {
 public:
  SizeRemapping(uint32_t count, uint32_t sum, uint32_t squareSum)
      : mean_(sum / count), centre_(3 * mean_ / 5) {
    const uint32_t variance = (squareSum / count << 7) - (mean_ * mean_ & ~127u);
    const auto deviation = static_cast<uint32_t>(std::sqrt(static_cast<double>(variance)));
    lowerReach_ = 5 * deviation >> 1;
    clampWidth_ = 25 * deviation >> 3;
  }

  uint32_t operator()(uint32_t size) const {
    return std::clamp(Moved(size), centre_ - std::min(centre_, clampWidth_), centre_ + clampWidth_);
  }

 private:
  uint32_t Moved(uint32_t size) const {
    if (size >= mean_) return centre_ + (5 * (size - mean_) >> 2);
    const uint32_t shortfall = 5 * (mean_ - size) >> 2;
    return mean_ - size < lowerReach_ && shortfall <= centre_ ? centre_ - shortfall : size;
  }

  uint32_t mean_;
  uint32_t centre_;
  uint32_t lowerReach_;
  uint32_t clampWidth_;
};

}  // namespace

void CRateControlFaster::RunPicture() {
  const IndexRange fields{0, coding_.grid.fieldCount};
  DecideModes(true, format_.isDpcmAllowed);  // Its waits publish the samples and the modes.
  TransformAndAnalyse();                     // Its wait publishes the coefficients.
  for (const uint32_t field : fields) CollectSizes(field);
  Wait("size sums");  // The sums of the sizes.
  for (const uint32_t field : fields) RemapSizes(field);
  Wait("remapped size sums");  // The sums of the remapped sizes.
  for (const uint32_t field : fields) ScaleToBudget(field);
  Wait("budgets");  // The budgets.
}

std::span<MacroblockData> CRateControlFaster::OwnRange(uint32_t field) const {
  const IndexRange range = coding_.worker.Contiguous(coding_.grid.macroblocksPerField);
  return coding_.macroblocks.subspan(field * coding_.grid.macroblocksPerField + range.first,
                                     range.size());
}

uint32_t CRateControlFaster::Merged(uint32_t field, uint32_t FasterFieldStatistics::*sum) const {
  uint32_t merged = 0;
  for (const PerField<FasterFieldStatistics>& worker : threadStatistics_) {
    merged += worker[field].*sum;
  }
  return merged;
}

void CRateControlFaster::CollectSizes(uint32_t field) {
  FasterFieldStatistics own{};
  for (const MacroblockData& unit : OwnRange(field)) {
    if (unit.dctCoded) {
      ++own.dctCount;
      own.dctSum += unit.budgetBits;
      own.dctSquareSum += unit.budgetBits * unit.budgetBits >> 7;
    } else {
      own.dpcmSum += unit.budgetBits;
    }
  }
  threadStatistics_[coding_.worker.index][field] = own;
}

void CRateControlFaster::RemapSizes(uint32_t field) {
  const uint32_t count = Merged(field, &FasterFieldStatistics::dctCount);
  if (count == 0) return;
  const SizeRemapping remap(count, Merged(field, &FasterFieldStatistics::dctSum),
                            Merged(field, &FasterFieldStatistics::dctSquareSum));
  uint32_t sum = 0;
  for (MacroblockData& unit : OwnRange(field)) {
    if (unit.dctCoded) sum += unit.budgetBits = remap(unit.budgetBits);
  }
  threadStatistics_[coding_.worker.index][field].remappedDctSum = sum;
}

// The DCT units share what the DPCM units leave of the field's bits, if they leave any.
void CRateControlFaster::ScaleToBudget(uint32_t field) {
  const uint32_t sizes = Merged(field, &FasterFieldStatistics::remappedDctSum);
  const double bits = PictureBitBudget(format_) / coding_.grid.fieldCount -
                      Merged(field, &FasterFieldStatistics::dpcmSum);
  const auto factor = sizes == 0 ? 0 : static_cast<uint32_t>(std::max(bits, 0.0) * 128 / sizes);
  for (MacroblockData& unit : OwnRange(field)) {
    if (unit.dctCoded) unit.budgetBits = unit.budgetBits * factor >> 7;
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
