// The rules of CEstimateQ for the component vote and for the precision class.
#include "analysis/EstimateQ.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

uint8_t Agreement(uint8_t a, uint8_t b, uint8_t c, bool byMajority) {
  if (!byMajority) return a == b && b == c ? a : CEstimateQ::kUndecided;
  if (a == b || a == c) return a;
  return b == c ? b : CEstimateQ::kUndecided;
}

/// The complexities up to each class's threshold form its band.
class Bands {
 public:
  explicit Bands(const FormatRecord& format)
      : thresholds_(format.precisionClassThreshold),
        first_(IsAdaptiveQuantisation(format) ? 1 : 0) {}

  uint32_t Top(uint32_t band) const { return thresholds_[band]; }

  /// The first band that `complexity` fits, or kUndecided.
  uint8_t FirstFitting(int32_t complexity) const {
    uint8_t band = first_;
    while (band < 4 && !Fits(complexity, band)) ++band;
    return band;
  }

  /// The first band that `complexity` fits while it does not fit the one below, or kUndecided.
  uint8_t FirstEntered(int32_t complexity) const {
    uint8_t band = first_ + 1;
    while (band < 4 && (Fits(complexity, band - 1) || !Fits(complexity, band))) ++band;
    return band;
  }

 private:
  bool Fits(int32_t complexity, uint32_t band) const {
    return Top(band) != 0 && complexity <= static_cast<int32_t>(Top(band));
  }

  const std::array<uint32_t, 4>& thresholds_;
  /// Adaptive quantisation goes without class 0, in which it could not lower a code.
  const uint8_t first_;
};

}  // namespace

// Failing an exact agreement, an undecided component counts as one for class 0.
uint8_t CEstimateQ::VoteComponents(uint8_t a, uint8_t b, uint8_t c) const {
  const bool exact = format_.majorityVote ? a == b || a == c || b == c : a == b && b == c;
  return exact ? Agreement(a, b, c, format_.majorityVote)
               : Agreement(a & 3, b & 3, c & 3, format_.majorityVote);
}

uint8_t CEstimateQExtendedTARVEX::VoteComponents(uint8_t a, uint8_t b, uint8_t c) const {
  return Agreement(a, b, c, format_.majorityVote);
}

CEstimateQ::Decision CEstimateQ::SelectPrecisionClass(uint8_t vote, uint32_t complexity) const {
  const Bands bands(format_);
  const auto x = static_cast<int32_t>(complexity);

  const uint8_t band = bands.FirstFitting(x);
  Decision decision = band < 4 ? Decision{band, 0, complexity} : Decision{3, 1, complexity};
  if (format_.forcePrecisionClass) {
    decision = {static_cast<uint8_t>(format_.forcedPrecisionClass), format_.forcedQScaleType,
                complexity};
  }
  if (vote == kUndecided) return decision;

  // Within a margin of the vote's band, the field moves to that band's nearest edge.
  const int32_t upwardMargin =
      IsLowBitRate(format_) && !format_.isRGB ? 19 * x / 100 : format_.classFallMargin;
  if (decision.precisionClass > vote && bands.FirstFitting(x - format_.classRiseMargin) == vote) {
    return {vote, 0, bands.Top(vote)};
  }
  if (decision.precisionClass < vote && bands.FirstEntered(x + upwardMargin) == vote) {
    return {vote, 0, bands.Top(vote - 1) + 1};
  }
  return decision;
}

}  // namespace quarn_ostel_zi4dov_encoder
