#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarn_ostel_zi4dov_encoder {

/// Appends bits to a buffer, most significant first. The buffer is up to date after every call,
/// with zero bits to the end of the last byte; in return it needs kSlackBytes of room to spare.
///
/// Inner loops should work on a local copy, which the compiler can hold in registers.
class BitWriter {
 public:
  static constexpr size_t kSlackBytes = 8;
  static constexpr uint32_t kMaxBitsAtOnce = 56;

  explicit BitWriter(uint8_t* buffer = nullptr) : start_(buffer), next_(buffer) {}

  /// `count` is 1 to kMaxBitsAtOnce, and `value` has no bits above it.
  void PutBits(uint32_t count, uint64_t value) {
    accumulator_ = accumulator_ << count | value;
    pending_ += count;
    const uint64_t bigEndian = __builtin_bswap64(accumulator_ << (64 - pending_));
    std::memcpy(next_, &bigEndian, sizeof bigEndian);
    next_ += pending_ / 8;
    pending_ %= 8;
  }

  /// Adds zero bits up to a multiple of `bits`, which is at most 32.
  void AlignTo(uint32_t bits) {
    if (const auto excess = static_cast<uint32_t>(BitCount() % bits)) PutBits(bits - excess, 0);
  }

  /// Copies whole bytes; the writer must stand at a byte boundary.
  void PutBytes(const uint8_t* bytes, size_t count) {
    std::memcpy(next_, bytes, count);
    next_ += count;
  }

  uint64_t BitCount() const { return 8 * static_cast<uint64_t>(next_ - start_) + pending_; }

 private:
  uint8_t* start_;
  uint8_t* next_;
  uint64_t accumulator_ = 0;
  uint32_t pending_ = 0;  ///< Bits of the byte at next_.
};

}  // namespace quarn_ostel_zi4dov_encoder
