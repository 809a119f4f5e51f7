// Integer division under the three rounding modes of the quantiser, and alignment.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace quarn_ostel_zi4dov_encoder {

// The divisions and remainders take any dividend and a positive divisor. They round from the
// truncated quotient and its remainder, so that nothing overflows.

constexpr int32_t DivideTruncating(int32_t dividend, int32_t divisor) { return dividend / divisor; }

constexpr int32_t RemainderTruncating(int32_t dividend, int32_t divisor) {
  return dividend % divisor;
}

namespace detail {

/// The step of -1, 0 or 1 from the truncated quotient to the nearest integer.
constexpr int32_t StepToNearest(int32_t dividend, int32_t divisor, bool halvesAwayFromZero) {
  const int32_t remainder = dividend % divisor;
  const int32_t largestDropped = (divisor - halvesAwayFromZero) / 2;
  return (remainder > largestDropped) - (remainder < -largestDropped);
}

constexpr int32_t StepHalfToEven(int32_t dividend, int32_t divisor) {
  return StepToNearest(dividend, divisor, dividend / divisor % 2 != 0);
}

}  // namespace detail

constexpr int32_t DivideHalfAwayFromZero(int32_t dividend, int32_t divisor) {
  return dividend / divisor + detail::StepToNearest(dividend, divisor, true);
}

constexpr int32_t RemainderHalfAwayFromZero(int32_t dividend, int32_t divisor) {
  return dividend % divisor - divisor * detail::StepToNearest(dividend, divisor, true);
}

constexpr int32_t DivideHalfToEven(int32_t dividend, int32_t divisor) {
  return dividend / divisor + detail::StepHalfToEven(dividend, divisor);
}

constexpr int32_t RemainderHalfToEven(int32_t dividend, int32_t divisor) {
  return dividend % divisor - divisor * detail::StepHalfToEven(dividend, divisor);
}

using RoundingDivision = int32_t (*)(int32_t dividend, int32_t divisor);

/// Entry m is the quotient and entry 3 + m the remainder under rounding mode m.
inline constexpr std::array<RoundingDivision, 6> RoundingDivisionTable = {
    DivideTruncating,    DivideHalfAwayFromZero,    DivideHalfToEven,
    RemainderTruncating, RemainderHalfAwayFromZero, RemainderHalfToEven};

/// The quotient of a division by 2^shift under rounding mode 0, 1 or 2, as RoundingDivisionTable
/// gives it, from shifts and masks: the divisor is known only at run time, and a division
/// instruction is slow.
class PowerOfTwoDivision {
 public:
  /// `shift` is below 31.
  constexpr PowerOfTwoDivision(uint32_t mode, uint32_t shift)
      : shift_(shift),
        mask_((int32_t{1} << shift) - 1),
        largestDropped_(mode == 0   ? std::numeric_limits<int32_t>::max()
                        : mode == 1 ? (mask_ + 1) / 2 - 1
                                    : (mask_ + 1) / 2),
        oddQuotientDrops_(mode == 2) {}

  constexpr int32_t operator()(int32_t dividend) const {
    // Arithmetic shifts floor; a negative dividend is lifted first so that they truncate.
    const int32_t truncated = (dividend + (dividend >> 31 & mask_)) >> shift_;
    const int32_t remainder = dividend - truncated * (mask_ + 1);
    // Half to even drops a remainder of half the divisor only when the quotient is even.
    const int32_t largestDropped = largestDropped_ - (truncated & oddQuotientDrops_);
    return truncated + ((remainder > largestDropped) - (remainder < -largestDropped));
  }

 private:
  uint32_t shift_;
  int32_t mask_;
  /// The largest magnitude of a remainder that leaves the truncated quotient as it is.
  int32_t largestDropped_;
  int32_t oddQuotientDrops_;
};

/// Rounds `value` up to a multiple of `mask` + 1, which is a power of two.
template <std::unsigned_integral T>
constexpr T AlignUp(T value, std::type_identity_t<T> mask) {
  return static_cast<T>((value + mask) & ~mask);
}

}  // namespace quarn_ostel_zi4dov_encoder
