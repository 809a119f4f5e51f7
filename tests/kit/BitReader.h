// The test decoder's access to the bits and variable-length codes of a stream.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarn_ostel_zi4dov_encoder::test {

/// A violation of the syntax.
struct StreamError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Reads the most significant bit first.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t BitPosition() const { return position_; }
  /// The first byte of which no bit has been read.
  size_t BytePosition() const { return (position_ + 7) / 8; }
  bool AtEnd() const { return position_ == 8 * bytes_.size(); }

  /// The next 0 to 32 bits; zeros past the end.
  uint32_t Peek(uint32_t count) const {
    const size_t first = position_ / 8, left = bytes_.size() - first;
    uint64_t window = 0;
    if (left >= 8) {
      std::memcpy(&window, bytes_.data() + first, 8);
    } else if (left > 0) {
      std::memcpy(&window, bytes_.data() + first, left);
    }
    return (__builtin_bswap64(window) << position_ % 8) >> 32 >> (32 - count);
  }

  void Skip(uint32_t count) {
    Require(position_ + count <= 8 * bytes_.size(), "the data end early");
    position_ += count;
  }

  uint32_t Read(uint32_t count) {
    const uint32_t value = Peek(count);
    Skip(count);
    return value;
  }

  bool ReadFlag() { return Read(1) != 0; }

  void Expect(uint32_t count, uint32_t value, const char* element) {
    if (Peek(count) != value) Fail(std::string("wrong ") + element);
    Skip(count);
  }

  void ExpectMarker() { Expect(1, 1, "marker_bit"); }

  /// Passes the zero bits before the next start code or the end of the data.
  void SkipStuffing() {
    Expect((8 - position_ % 8) % 8, 0, "stuffing");
    while (!AtEnd() && !AtStartCode()) Expect(8, 0, "stuffing");
  }

  bool AtStartCode() const { return Peek(24) == 1; }

  /// Whether the bits from `begin` up to here hold `count` zeros in a row.
  bool HoldsZeroRunSince(size_t begin, uint32_t count) const {
    uint32_t zeros = 0;
    for (size_t bit = begin; bit < position_; bit += 8 - bit % 8) {
      // The bits outside the range count as ones.
      const uint32_t used = std::min<size_t>(8 - bit % 8, position_ - bit);
      const uint32_t outside = (0xFF00 >> bit % 8 | 0xFF >> (bit % 8 + used)) & 0xFF;
      const uint32_t byte = bytes_[bit / 8] | outside;
      if (zeros + std::countl_zero(static_cast<uint8_t>(byte)) >= count) return true;
      zeros = byte == 0 ? zeros + 8 : std::countr_zero(static_cast<uint8_t>(byte));
    }
    return false;
  }

  void Require(bool condition, const char* complaint) const {
    if (!condition) Fail(complaint);
  }

  [[noreturn]] void Fail(const std::string& complaint) const {
    throw StreamError(complaint + " at byte " + std::to_string(position_ / 8) + ", bit " +
                      std::to_string(position_ % 8));
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

/// A prefix code of words up to 16 bits long.
class PrefixCode {
 public:
  /// Throws StreamError when the word begins another, or another begins it.
  void Add(uint32_t symbol, uint32_t code, uint32_t length) {
    const Word word{static_cast<uint8_t>(symbol), static_cast<uint8_t>(length),
                    static_cast<uint16_t>(code << (16 - length))};
    for (const Word& other : words_) {
      if (word.Begins(other.bits) || other.Begins(word.bits)) throw StreamError("no prefix code");
    }
    words_.push_back(word);
    for (uint32_t byte = 0; byte < 256; ++byte) {
      if (length <= 8 && word.Begins(byte << 8)) shortWords_[byte] = word;
    }
  }

  uint32_t Read(BitReader& reader) const {
    const uint32_t next = reader.Peek(16);
    Word word = shortWords_[next >> 8];
    for (size_t i = 0; word.length == 0; ++i) {
      reader.Require(i < words_.size(), "unknown code");
      if (words_[i].Begins(next)) word = words_[i];
    }
    reader.Skip(word.length);
    return word.symbol;
  }

 private:
  struct Word {
    bool Begins(uint32_t sixteenBits) const { return (sixteenBits ^ bits) >> (16 - length) == 0; }

    uint8_t symbol = 0;
    uint8_t length = 0;
    uint16_t bits = 0;  ///< Left-aligned.
  };

  std::vector<Word> words_;
  std::array<Word, 256> shortWords_{};  ///< By the next eight bits.
};

}  // namespace quarn_ostel_zi4dov_encoder::test
