/*
 * Builds random but repeatable input for the coding tests, with the dice as the only source of
 * chance. RandomFormat supplies the format of a workbench, RandomFields then gives its fields
 * parameters, matrices and codes, and FillDctUnit fills units for them. That order matters,
 * because FillDctUnit places coefficients around the quantiser steps in force for the field.
 */
#include "bitstream/RandomCoding.h"

#include <algorithm>

#include "bitstream/PlainCoding.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

constexpr int64_t kLargestCoefficient = (1 << 22) - 1;

IntraMatrix RandomMatrix(Dice& dice) {
  // Entries are at least 1, since a 0 would make a quantiser step of 0 and Quantise divides by the
  // step.
  const uint32_t largest = std::max(255u >> dice.Below(9), 1u);
  IntraMatrix matrix;
  for (uint8_t& entry : matrix) entry = dice.Between(1, largest);
  return matrix;
}

int64_t RandomMagnitude(Dice& dice, int64_t step, int32_t rounding, uint32_t levelBits) {
  if (levelBits > 9 && dice.OneIn(16)) return kLargestCoefficient;
  // The code changes its length where the level reaches a power of two.
  const int64_t level =
      dice.OneIn(2) ? 1 << dice.Between(0, levelBits) : 1 + dice.OfAnyLength(levelBits);
  // The smallest magnitude that quantises to the level, rounded up. Level 1 with rounding 32 and
  // step 256 gives (32 * 256 + 63) / 64 = 128. The result then lies within 1 of it or, one time in
  // four, anywhere in the step above it.
  const int64_t threshold = ((64 * level - rounding) * step + 63) / 64;
  return threshold + (dice.OneIn(4) ? dice.Below(step) : int64_t{dice.Below(3)} - 1);
}

}  // namespace

FormatRecord RandomFormat(Dice& dice, uint32_t width, uint32_t height, Scan scan) {
  const PictureFormat kinds[] = {{width, height, Sampling::k422, 10},
                                 {width, height, Sampling::k444, 10},
                                 {width, height, Sampling::k444, 12}};
  FormatRecord format = SmallFormat(kinds[dice.Below(3)], scan);
  format.intraDcPrecision = dice.Below(4);
  // Mode 1 comes up two times in three, as it is the one for which PlainAcCoder rounds at all; the
  // reductions of 0 or 8 then give 32 or 24.
  format.defaultQuantiserRoundingMode = dice.OneIn(2) ? 1 : dice.Below(3);
  for (uint8_t& reduction : format.acRoundingReduction) reduction = 8 * dice.Below(2);
  format.endOfBlockAlwaysCounted = dice.OneIn(2);
  return format;
}

AcVlcTableSet RandomTableSet(Dice& dice, uint32_t shortest) {
  AcVlcTableSet set{};
  for (uint32_t table = 0; table < kAcTableCount; ++table) {
    for (uint32_t symbol = 0; symbol < kAcSymbolCount; ++symbol) {
      if (!CanBeChosen(table, symbol)) continue;
      // The first five bits tell the symbols of a table apart; with them, a last bit 1 keeps start
      // codes out of the slices.
      const uint32_t tail = dice.Between(shortest, 16) - 5;
      set.length[symbol][table] = 5 + tail;
      // The prefix runs from 1 to 31 and is never five zeros. Symbol 2 of table 1 gets 6, so with
      // a tail of 3 bits drawn as 100 its code is 00110101.
      set.code[symbol][table] =
          (1 + (symbol + 3 * table) % 31) << tail | dice.Below(1 << tail) | (tail > 0);
    }
  }
  return set;
}

RandomFields::RandomFields(Workbench& bench, Dice& dice) {
  ExtensionAndUserData& host = bench.extension;
  for (uint32_t f = 0; f < kMaxFields; ++f) {
    bench.fieldParameters[f] = {dice.Below(4), dice.OneIn(2)};
    luma_[f] = RandomMatrix(dice);
    chroma_[f] = RandomMatrix(dice);
    codes_[f] = RandomTableSet(dice);
    // The bench is left with pointers into this object, which must therefore stay in place for as
    // long as the bench is used.
    host.pictureIntraQuantiserMatrix[f] = luma_[f].data();
    host.pictureChromaIntraQuantiserMatrix[f] = chroma_[f].data();
    host.pictureAcVlcTables[f] = &codes_[f];
    host.loadPictureIntraQuantiserMatrix[f] = !dice.OneIn(4);
    host.loadPictureChromaIntraQuantiserMatrix[f] = !dice.OneIn(4);
    host.loadPictureAcVlcTables[f] = !dice.OneIn(4);
  }
  // Must follow the loop, so that the pointers and flags are complete when they are taken.
  bench.TakeExtension();
}

void FillDctUnit(const Workbench& bench, uint32_t field, Dice& dice, MacroblockData& unit) {
  const PlainAcCoder plain(bench, field);
  unit.dctCoded = true;
  unit.quantiserCode = dice.OneIn(4) ? 1 : dice.Between(1, 31);
  unit.cachedLength = {};
  unit.scanEnd.fill(kBlockSize);

  const uint32_t largestSum = 64 * ((1 << bench.format.bitDepth) - 1);
  for (uint32_t b = 0; b < bench.layout.blockCount; ++b) {
    CoefficientBlock& block = unit.coefficients[b];
    const uint32_t distance = std::min(dice.OfAnyLength(19), largestSum);
    // DC sums gather at both ends of the range, which at 10 bits is 0 to 64 * 1023 = 65472.
    block[0] = dice.OneIn(4) ? largestSum - distance : distance;

    const uint32_t sparseness = 1 << dice.Below(8);
    const uint32_t levelBits = dice.OneIn(4) ? 20 : dice.Below(10);
    for (uint32_t i = 1; i < kBlockSize; ++i) {
      // Position 63 gets an extra chance because a level there does away with the end of block.
      const bool present = dice.OneIn(sparseness) || (i == 63 && dice.OneIn(4));
      const int64_t step = plain.Step(b, i, unit.quantiserCode);
      const int64_t magnitude = present ? RandomMagnitude(dice, step, plain.Rounding(), levelBits)
                                        : dice.Below(step / 2 + 1);
      block[i] = std::min(magnitude, kLargestCoefficient) * (dice.OneIn(2) ? 1 : -1);
    }
  }
}

}  // namespace quarn_ostel_zi4dov_encoder::test
