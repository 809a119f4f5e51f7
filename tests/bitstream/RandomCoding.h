// Formats, tables and coefficients by chance; the same on every run.
#pragma once

#include <cstdint>
#include <random>

#include "kit/Workbench.h"

namespace quarn_ostel_zi4dov_encoder::test {

class Dice {
 public:
  explicit Dice(uint32_t seed) : engine_(seed) {}

  uint32_t Below(uint32_t limit) { return engine_() % limit; }
  uint32_t Between(uint32_t low, uint32_t high) { return low + Below(high - low + 1); }
  bool OneIn(uint32_t count) { return Below(count) == 0; }
  /// Below 2^`maxBits`, every bit length being about as likely as any other.
  uint32_t OfAnyLength(uint32_t maxBits) { return Below(1u << Between(0, maxBits)); }

 private:
  std::mt19937 engine_;
};

/// Any sampling, bit depth, DC precision and rounding.
FormatRecord RandomFormat(Dice& dice, uint32_t width, uint32_t height,
                          Scan scan = Scan::kProgressive);

/// A usable set whose codes are `shortest` (at least 5) to 16 bits long.
AcVlcTableSet RandomTableSet(Dice& dice, uint32_t shortest = 5);

/// Gives each field of a workbench its parameters, and mostly matrices and codes of its own.
class RandomFields {
 public:
  RandomFields(Workbench& bench, Dice& dice);

 private:
  IntraMatrix luma_[kMaxFields];
  IntraMatrix chroma_[kMaxFields];
  AcVlcTableSet codes_[kMaxFields];
};

/// Makes it a DCT unit of any code, with blocks from empty to full. Most coefficients lie at or
/// right beside a threshold of the quantiser; entry 0 is a sum of samples.
void FillDctUnit(const Workbench& bench, uint32_t field, Dice& dice, MacroblockData& unit);

}  // namespace quarn_ostel_zi4dov_encoder::test
