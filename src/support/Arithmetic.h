// Integer division under the three rounding modes of the quantiser, and alignment.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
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

/// Rounds `value` up to a multiple of `mask` + 1, which is a power of two.
template <std::unsigned_integral T>
constexpr T AlignUp(T value, std::type_identity_t<T> mask) {
  return static_cast<T>((value + mask) & ~mask);
}

}  // namespace quarn_ostel_zi4dov_encoder
