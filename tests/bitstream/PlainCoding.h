// The coding of DCT blocks, one step after another and with no thought of speed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bitstream/BitWriter.h"
#include "kit/Workbench.h"

namespace quarn_ostel_zi4dov_encoder::test {

/// The low `count` bits of `value` as the digits 0 and 1.
std::string Digits(uint64_t value, uint32_t count);

/// The digits that `write(BitWriter&)` appends.
template <typename Write>
std::string WrittenDigits(Write write) {
  std::vector<uint8_t> buffer(4096, 0xEE);
  BitWriter writer(buffer.data());
  write(writer);
  std::string digits;
  for (size_t i = 0; 8 * i < writer.BitCount(); ++i) digits += Digits(buffer[i], 8);
  return digits.substr(0, writer.BitCount());
}

/// What a block's DC difference is written as.
std::string PlainDcDigits(int32_t difference, bool chroma, bool withMarker);

/// Codes AC coefficients by what a workbench has in force for one field.
class PlainAcCoder {
 public:
  using Levels = std::array<int32_t, kBlockSize>;

  struct Symbol {
    uint32_t position;  ///< Of a level; of the last zero for a run that is a symbol by itself.
    bool isRun;
    std::string digits;
  };

  PlainAcCoder(const Workbench& bench, uint32_t field);

  int32_t Step(uint32_t block, uint32_t position, uint32_t code) const;
  /// In 64ths of a step.
  int32_t Rounding() const;
  Levels Quantise(const MacroblockData& unit, uint32_t block, uint32_t code) const;

  /// Those of the positions below `scanEnd`; the last is the end of block.
  std::vector<Symbol> Symbols(const Levels& levels, uint32_t scanEnd = kBlockSize) const;

 private:
  std::string Code(uint32_t table, uint32_t symbol) const;
  std::string EscapeField(int32_t level) const;

  const Workbench& bench_;
  FieldCodingParameters parameters_;
  FieldTables tables_;
};

}  // namespace quarn_ostel_zi4dov_encoder::test
