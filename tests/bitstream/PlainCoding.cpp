/*
 * Codes DC differences and AC coefficients into strings of 0 and 1, as a readable reference for
 * the tests. A PlainAcCoder takes the matrices, codes and parameters of one field when it is
 * constructed. Quantise turns coefficients into levels by way of Step and Rounding, and Symbols
 * turns levels into codes, each taken from a table that depends on the symbol before it.
 */
#include "bitstream/PlainCoding.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "kit/DecoderTables.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

uint32_t BitLength(int32_t value) { return std::bit_width(static_cast<uint32_t>(std::abs(value))); }

// The first digit tells the sign: 5 gives 101, and -5 gives -5 + 7 = 2, written 010. Zero gives no
// digits.
std::string SignedDigits(int32_t value) {
  const uint32_t size = BitLength(value);
  return Digits(value >= 0 ? value : value + (1 << size) - 1, size);
}

}  // namespace

// Bits above the count are dropped, which Symbols uses to leave out the leading 1 of a run: a run
// of 5 has class 3 and the digits 01.
std::string Digits(uint64_t value, uint32_t count) {
  std::string digits(count, '0');
  for (uint32_t i = 0; i < count; ++i) digits[count - 1 - i] += value >> i & 1;
  return digits;
}

std::string PlainDcDigits(int32_t difference, bool chroma, bool withMarker) {
  const uint32_t size = BitLength(difference);
  const VlcCode code = DcSizeVlcTable[chroma][size];
  return Digits(code.code, code.length) + SignedDigits(difference) +
         (withMarker && size > 8 ? "1" : "");
}

// Keeps a reference to the bench but copies the field parameters, so the bench must outlive the
// coder and be set up before it.
PlainAcCoder::PlainAcCoder(const Workbench& bench, uint32_t field)
    : bench_(bench), parameters_(bench.fieldParameters[field]) {
  const ExtensionAndUserData& host = bench.extension;
  tables_ = {
      host.loadPictureIntraQuantiserMatrix[field] ? host.pictureIntraQuantiserMatrix[field]
                                                  : host.intraQuantiserMatrix,
      host.loadPictureChromaIntraQuantiserMatrix[field]
          ? host.pictureChromaIntraQuantiserMatrix[field]
          : host.chromaIntraQuantiserMatrix,
      host.loadPictureAcVlcTables[field] ? host.pictureAcVlcTables[field] : host.acVlcTables};
}

// A matrix entry of 16 with code 2, linear scale and DCT precision 1 gives 16 * 4 * 4 = 256.
int32_t PlainAcCoder::Step(uint32_t block, uint32_t position, uint32_t code) const {
  const uint8_t* matrix =
      block < 4 || bench_.format.isRGB ? tables_.lumaMatrix : tables_.chromaMatrix;
  const int32_t scale = parameters_.qScaleType ? NonLinearScale(code) : 2 * code;
  return matrix[position] * scale * (8 >> parameters_.dctPrecision);
}

int32_t PlainAcCoder::Rounding() const {
  if (bench_.format.defaultQuantiserRoundingMode != 1) return 0;
  return 32 - bench_.format.acRoundingReduction[parameters_.dctPrecision];
}

PlainAcCoder::Levels PlainAcCoder::Quantise(const MacroblockData& unit, uint32_t block,
                                            uint32_t code) const {
  Levels levels{};
  for (uint32_t i = 1; i < kBlockSize; ++i) {
    const int32_t coefficient = unit.coefficients[block][i];
    // With a step of 256, a coefficient of 128 gives 32; a rounding of 32 makes that level 1, a
    // rounding of 24 makes it 0. The division is in single precision, and another type could
    // truncate to a different level.
    const float quotient =
        static_cast<float>(64 * std::abs(coefficient)) / static_cast<float>(Step(block, i, code));
    const int32_t magnitude = (static_cast<int32_t>(quotient) + Rounding()) >> 6;
    levels[i] = coefficient < 0 ? -magnitude : magnitude;
  }
  return levels;
}

std::vector<PlainAcCoder::Symbol> PlainAcCoder::Symbols(const Levels& levels,
                                                        uint32_t scanEnd) const {
  std::vector<Symbol> symbols;
  // The table follows from the last symbol: 0 at the start, 1 after a lone run, 2 after a run
  // joined with a level of size 1, 3 to 10 after a level of size 1 to 8, and 11 after an escape. A
  // run of 2 before a level of 5 gives symbol 2 from table 0, then symbol 15 from table 1, and
  // leaves table 5.
  uint32_t table = 0;
  int32_t run = 0;
  for (uint32_t i = 1; i < scanEnd; ++i) {
    const int32_t level = levels[i];
    if (level == 0) {
      ++run;
      continue;
    }
    const uint32_t runClass = BitLength(run), size = BitLength(level);
    if (run > 0 && size == 1) {
      symbols.push_back(
          {i, false, Code(table, 6 + runClass) + Digits(run, runClass - 1) + SignedDigits(level)});
      table = 2;
    } else {
      if (run > 0) {
        symbols.push_back({i - 1, true, Code(table, runClass) + Digits(run, runClass - 1)});
        table = 1;
      }
      symbols.push_back({i, false,
                         size <= 8 ? Code(table, 12 + size) + SignedDigits(level)
                                   : Code(table, 21) + EscapeField(level)});
      table = size <= 8 ? 2 + size : 11;
    }
    run = 0;
  }
  // Zeros after the last level are not coded as a run; the end of block stands for them.
  symbols.push_back({kBlockSize, false, Code(table, 0)});
  return symbols;
}

std::string PlainAcCoder::Code(uint32_t table, uint32_t symbol) const {
  return Digits(tables_.acVlcTables->code[symbol][table],
                tables_.acVlcTables->length[symbol][table]);
}

std::string PlainAcCoder::EscapeField(int32_t level) const {
  const uint32_t width = bench_.format.bitDepth + parameters_.dctPrecision + 4;
  const int32_t largest = (1 << (width - 1)) - 1;  // Of either sign.
  // A negative level keeps its low bits in two's complement. At 10 bits and precision 0 the width
  // is 14 and the limits are -8191 and 8191.
  return Digits(std::clamp(level, -largest, largest), width);
}

}  // namespace quarn_ostel_zi4dov_encoder::test
