#pragma once

#include <cstdint>
#include <span>

namespace quarn_ostel_zi4dov_encoder {

/// The most bits that a budget is raised to.
inline constexpr uint32_t kUnitBitCap = 16382;

/// The neighbouring ladder indices whose row lengths enclose the row's target, or else the two at
/// the end of the ladder beyond which it lies.
struct RowBracket {
  uint32_t lowerIndex;
  uint32_t upperIndex;
  bool fitsAtFirst = false;
  bool tooLongAtLast = false;
};

/// Gives each unit of a row the same place between its own two lengths as the target has between
/// the row's. The arithmetic is 32-bit fixed point and wraps; coded bytes depend on every bit of
/// it.
class BudgetInterpolation {
 public:
  BudgetInterpolation(const RowBracket& bracket, uint32_t target, uint32_t lowerLength,
                      uint32_t upperLength);

  /// `lengths` are the unit's, by ladder index.
  uint32_t InterpolateBudget(std::span<const uint32_t> lengths) const;

 private:
  RowBracket bracket_;
  bool degenerate_ = false;  ///< The coarser code saves the row nothing.
  int32_t ratio_ = 0;
  uint32_t fractionBits_ = 16;
};

}  // namespace quarn_ostel_zi4dov_encoder
