#include "bitstream/FieldQuantiser.h"

#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "records/QuantiserScale.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

// The bit count takes a level's class from |c| * scale + offset where it can, in place of
// |c| / step + rounding. The class is the exponent of that float less 126, held to 0 to
// kEscapeClass, so both are non-decreasing functions of the magnitude, given non-negative
// operands. Two such functions on the magnitudes below kMagnitudeLimit are equal where each class
// from 1 on begins at the same magnitude, or beyond the last for both. The operations below are
// the kernels' own, one lane wide.

constexpr int32_t kLargestMagnitude = kMagnitudeLimit - 1;

uint32_t ClassOf(__m128 value) {
  const auto bits = std::bit_cast<uint32_t>(_mm_cvtss_f32(value));
  return static_cast<uint32_t>(
      std::clamp(static_cast<int>(bits >> 23) - 126, 0, static_cast<int>(kEscapeClass)));
}

__m128 Magnitude(int32_t magnitude) { return _mm_cvtsi32_ss(_mm_setzero_ps(), magnitude); }

uint32_t ClassByDivision(int32_t magnitude, float step, float rounding) {
  return ClassOf(
      _mm_add_ss(_mm_div_ss(Magnitude(magnitude), _mm_set_ss(step)), _mm_set_ss(rounding)));
}

uint32_t ClassByProduct(int32_t magnitude, float scale, float offset) {
  return ClassOf(
      _mm_add_ss(_mm_mul_ss(Magnitude(magnitude), _mm_set_ss(scale)), _mm_set_ss(offset)));
}

/// Where the classes from 1 on begin under division, as far as kLargestMagnitude.
struct ClassStarts {
  int32_t start[kEscapeClass];
  uint32_t count;  ///< The class of kLargestMagnitude.
};

/// False if the quotient's rounding moves a start further than it can from the exact one.
bool FindClassStarts(float step, float rounding, ClassStarts& starts) {
  constexpr int kMostMoves = 4;
  const auto classOf = [&](int32_t magnitude) {
    return ClassByDivision(magnitude, step, rounding);
  };
  starts.count = 0;
  for (uint32_t k = 1; k <= kEscapeClass; ++k) {
    // Where the exact quotient plus rounding reaches 2^(k - 1); double holds the product exactly.
    const double exact = std::ceil((std::ldexp(1.0, static_cast<int>(k) - 1) - rounding) * step);
    auto start = static_cast<int32_t>(std::clamp(exact, 0.0, double{kLargestMagnitude}));
    int moves = 0;
    while (start > 0 && classOf(start - 1) >= k && moves++ < kMostMoves) --start;
    while (start < kLargestMagnitude && classOf(start) < k && moves++ < kMostMoves) ++start;
    if (moves > kMostMoves) return false;
    if (classOf(start) < k) break;
    if (start > 0 && classOf(start - 1) >= k) return false;
    starts.start[starts.count++] = start;
  }
  return classOf(kLargestMagnitude) == starts.count;
}

bool HasClassStarts(float scale, float offset, const ClassStarts& starts) {
  for (uint32_t k = 1; k <= starts.count; ++k) {
    const int32_t start = starts.start[k - 1];
    if (ClassByProduct(start, scale, offset) < k) return false;
    if (start > 0 && ClassByProduct(start - 1, scale, offset) >= k) return false;
  }
  return ClassByProduct(kLargestMagnitude, scale, offset) == starts.count;
}

float UnitsInTheLastPlace(float value, int units) {
  return std::bit_cast<float>(std::bit_cast<int32_t>(value) + units);
}

}  // namespace

// The reciprocal and the rounding themselves do for most steps.
bool FindClassStandIn(float step, float rounding, float& scale, float& offset) {
  ClassStarts starts;
  if (!(step >= 1) || !(rounding >= 0 && rounding < 1) ||
      !FindClassStarts(step, rounding, starts)) {
    return false;
  }
  // Offsets stay clear of subnormal numbers, which a processor may be set to flush.
  constexpr int kNearby[] = {0, 1, -1, 2, -2};
  for (const int offsetUnits : kNearby) {
    if (offsetUnits != 0 && rounding == 0) continue;
    offset = UnitsInTheLastPlace(rounding, offsetUnits);
    for (const int scaleUnits : kNearby) {
      scale = UnitsInTheLastPlace(1 / step, scaleUnits);
      if (HasClassStarts(scale, offset, starts)) return true;
    }
  }
  return false;
}

namespace {

void FillSteps(const uint8_t* matrix, uint32_t scale, float rounding, BlockQuantiser& out) {
  // Exact: the largest step is 255 * 112 * 8.
  for (uint32_t i = 0; i < kBlockSize; ++i) {
    out.step[i] = static_cast<float>(matrix[i] * static_cast<int>(scale));
  }
  out.step[0] = 1;
  for (uint32_t i = 0; i < kBlockSize; ++i) out.reciprocal[i] = 1 / out.step[i];
  for (uint32_t i = 0; i < kBlockSize; ++i) {
    // One short of the true bound, which leaves room for the rounding of the quotient.
    const int bound = static_cast<int>(out.step[i] * (1 - rounding)) - 1;
    out.deadZone[i] = static_cast<uint16_t>(std::clamp(bound, 0, 32766));
  }
  out.rounding = rounding;
  out.classesByProduct = true;
  for (uint32_t i = 0; i < kBlockSize && out.classesByProduct; ++i) {
    // A matrix repeats many of its entries.
    const float* const same = std::find(out.step, out.step + i, out.step[i]);
    if (same != out.step + i) {
      out.classScale[i] = out.classScale[same - out.step];
      out.classOffset[i] = out.classOffset[same - out.step];
      continue;
    }
    out.classesByProduct =
        FindClassStandIn(out.step[i], rounding, out.classScale[i], out.classOffset[i]);
  }
}

}  // namespace

void FieldQuantiser::BeginField(const FieldCoding& field) {
  const FormatRecord& format = context_.format;
  const bool rounds = GetQuantiserRoundingMode(format, context_.control.variant) == 1;
  const int sixtyFourths =
      rounds ? 32 - format.acRoundingReduction[field.parameters.dctPrecision] : 0;
  Inputs inputs{.dctPrecision = field.parameters.dctPrecision,
                .qScaleType = field.parameters.qScaleType,
                .rounding = static_cast<float>(sixtyFourths) / 64};
  std::copy_n(field.tables.lumaMatrix, kBlockSize, inputs.lumaMatrix.begin());
  if (!format.isRGB) {
    std::copy_n(field.tables.chromaMatrix, kBlockSize, inputs.chromaMatrix.begin());
  }
  if (inputs_ != inputs) {
    inputs_ = inputs;
    prepared_.reset();
  }
}

void FieldQuantiser::Build(uint32_t code) {
  const uint32_t scale = QuantiserScale(code, inputs_.qScaleType) << (3 - inputs_.dctPrecision);
  FillSteps(inputs_.lumaMatrix.data(), scale, inputs_.rounding, luma_[code]);
  if (!context_.format.isRGB) {
    FillSteps(inputs_.chromaMatrix.data(), scale, inputs_.rounding, chroma_[code]);
  }
  prepared_.set(code);
}

}  // namespace quarn_ostel_zi4dov_encoder
