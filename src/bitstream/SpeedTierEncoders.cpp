/*
 * Chooses a quantiser for each DCT macroblock while the chunk is being written, so that the bits
 * spent follow the budgets. For each chunk, BeginSteering sums the budgets and picks a start code;
 * then Steer, ChooseCode, the writing and Account follow one another for every DCT macroblock.
 * Steering moves the code gradually, and FitCode searches by estimated lengths at the start and
 * when the bits run short. The Fastest tier replaces the budgets and both choices but keeps the
 * loop.
 */
#include "bitstream/SpeedTierEncoders.h"

#include <algorithm>
#include <cmath>

#include "records/QuantiserScale.h"

namespace quarn_ostel_zi4dov_encoder {

// Both counts start at a full period, so the first step in either direction is due at once.
RateSteering::RateSteering(uint32_t startCode, uint32_t macroblocks, uint32_t dctMacroblocks,
                           int64_t budget)
    : period_(std::max(macroblocks / 31, 1u)),
      dctMacroblocks_(dctMacroblocks),
      code_(startCode),
      raiseCount_(period_),
      lowerCount_(period_),
      remaining_(dctMacroblocks),
      bitsLeft_(budget),
      budgetsLeft_(budget) {}

void RateSteering::Steer() {
  const auto left = static_cast<double>(bitsLeft_);
  // Equals 2 - budgetsLeft_ / bitsLeft_: 8000 bits left for budgets of 10000 give 0.75, and 5000
  // or fewer give 0. The test for less than one bit also avoids a division by zero.
  ratio_ =
      bitsLeft_ < 1 ? 0 : std::max(0.0, 1 - static_cast<double>(budgetsLeft_ - bitsLeft_) / left);

  // The first step in a new direction comes at once, further ones a period apart.
  const auto stepIsDue = [this](uint32_t& count, uint32_t& oppositeCount) {
    oppositeCount = period_;
    if (++count <= period_) return false;
    count = 0;
    return true;
  };
  // Between the two bounds, neither the code nor the counts change. At the end of the code range
  // the count still restarts.
  if (ratio_ < 0.9999 && stepIsDue(raiseCount_, lowerCount_) && code_ < kMaxQuantiserCode) ++code_;
  if (ratio_ > 1.0001 && stepIsDue(lowerCount_, raiseCount_) && code_ > kMinQuantiserCode) --code_;
}

void RateSteering::Account(uint32_t code, uint32_t bitsUsed, uint32_t budget) {
  // May go below zero when the chunk overspends, hence the signed type.
  bitsLeft_ -= bitsUsed;
  budgetsLeft_ -= budget;
  codeSum_ += code;
  --remaining_;
}

uint32_t RateSteering::Target(uint32_t budget) const {
  // At a ratio of 0.75, a budget of 4000 becomes 3000. A surplus is not handed out, so the target
  // never exceeds the budget.
  return ratio_ < 1 ? static_cast<uint32_t>(ratio_ * budget) : budget;
}

bool RateSteering::IsFallingShort(double exponent) {
  constexpr double kLogOfLargestCode = 3.4339872044851463;
  const double fraction = static_cast<double>(bitsLeft_) / static_cast<double>(budgetsLeft_);
  if (!latched_ && fraction < 1) {
    // Nothing is accounted before the first macroblock, so the current code stands in for a mean
    // of 0 / 0.
    const double meanCode =
        codeSum_ == 0 ? code_ : static_cast<double>(codeSum_) / (dctMacroblocks_ - remaining_);
    // A mean code of 15 gives a threshold of about 0.79 with exponent 1 and 0.82 with 0.85, so a
    // smaller exponent latches sooner.
    latched_ = fraction < std::pow(std::log(meanCode) / kLogOfLargestCode, exponent);
  }
  return latched_;
}

CMacroBlockEncoderFaster::CMacroBlockEncoderFaster(const FieldContext& context,
                                                   ChunkTable& chunkTable)
    : CMacroBlockEncoder(context, chunkTable, /*chunksPerWorker=*/1),
      estimator_(CreateDctEstimator(coding_, EstimatorForm::kEx)) {}

RateSteering CMacroBlockEncoderFaster::BeginSteering(IndexRange positions) {
  uint32_t dctMacroblocks = 0;
  int64_t budget = 0;
  estimator_->SelectResetDCPredictors();
  for (const uint32_t position : positions) {
    MacroblockData& unit = coding_.macroblocks[position];
    if (!unit.dctCoded) continue;
    estimator_->EstimateDCBits(unit);
    budget += unit.budgetBits;
    ++dctMacroblocks;
  }
  // The start code is chosen after the loop, when all DCT units have their DC bits estimated. The
  // period depends on all macroblocks, the countdown on the DCT ones alone.
  return {ChooseStartCode(positions), positions.size(), dctMacroblocks, budget};
}

void CMacroBlockEncoderFaster::EncodeField(const FieldCoding& field, IndexRange positions) {
  estimator_->SetFieldParameters(field);
  RateSteering steering = BeginSteering(positions);
  for (const uint32_t position : positions) {
    // Every DCT macroblock sends its own code, so that of the slice is a placeholder.
    if ((position - positions.first) % coding_.format.macroblocksPerSlice == 0) {
      WriteSliceHeader(position, kMinQuantiserCode);
    }
    MacroblockData& unit = coding_.macroblocks[position];
    if (!unit.dctCoded) {
      WriteDpcmMacroblock(unit);
      continue;
    }
    steering.Steer();
    // Stored before the macroblock is written, because WriteDctMacroblock reads the code from the
    // unit.
    unit.quantiserCode = static_cast<uint8_t>(ChooseCode(position, steering));
    steering.Account(unit.quantiserCode, WriteDctMacroblock(unit, true), unit.budgetBits);
  }
}

uint32_t CMacroBlockEncoderFaster::FitCode(IndexRange sample, uint32_t code, uint32_t target) {
  const auto lengthAt = [&](uint32_t trial) {
    uint32_t sum = 0;
    for (const uint32_t position : sample) {
      MacroblockData& unit = coding_.macroblocks[position];
      if (!unit.dctCoded) continue;
      // These tiers don't empty the length caches between pictures.
      estimator_->ClearCachedLength(unit, trial);
      sum += estimator_->EstimateLengthFromCoefficients(unit, trial);
    }
    return sum;
  };

  // Only one direction is searched. If even the largest code is too long, that code is returned.
  uint32_t length = lengthAt(code);
  if (length > target) {
    while (length > target && code < kMaxQuantiserCode) length = lengthAt(++code);
    return code;
  }
  while (length < target && code > kMinQuantiserCode) length = lengthAt(--code);
  // The downward search may go one step too far: with a target of 1000 and lengths of 900, 980 and
  // 1040 at codes 15, 14 and 13, it stops at 13 and returns 14.
  return length > target ? code + 1 : code;
}

uint32_t CMacroBlockEncoderFaster::ChooseStartCode(IndexRange positions) {
  // Spreads about six samples from the first position on: 101 positions give a step of 20. If none
  // is a DCT unit, budget and length are both 0 and kStartCode stands.
  const IndexRange sample{positions.first, positions.limit,
                          std::max((positions.size() - 1) / 5, 1u)};
  uint32_t budget = 0;
  for (const uint32_t position : sample) {
    const MacroblockData& unit = coding_.macroblocks[position];
    if (unit.dctCoded) budget += unit.budgetBits;
  }
  return FitCode(sample, kStartCode, budget);
}

uint32_t CMacroBlockEncoderFaster::ChooseCode(uint32_t position, RateSteering& steering) {
  // IsFallingShort comes first so that it is evaluated, and can latch, before the last fifth
  // begins.
  const bool search =
      (steering.IsFallingShort(1) && steering.IsInLastFifth()) || steering.IsAtLast();
  if (!search) return steering.Code();
  return FitCode({position, position + 1}, steering.Code(),
                 steering.Target(coding_.macroblocks[position].budgetBits));
}

CMacroBlockEncoderFastest::CMacroBlockEncoderFastest(const FieldContext& context,
                                                     ChunkTable& chunkTable)
    : CMacroBlockEncoderFaster(context, chunkTable),
      bitsPerMacroblock_(
          static_cast<uint32_t>(PictureBitBudget(coding_.format) / coding_.grid.macroblockCount)) {}

void CMacroBlockEncoderFastest::EncodeField(const FieldCoding& field, IndexRange positions) {
  for (const uint32_t position : positions) {
    // The base class reads modes and budgets as soon as it begins steering, so both must be set
    // before that call.
    coding_.macroblocks[position].dctCoded = true;
    coding_.macroblocks[position].budgetBits = bitsPerMacroblock_;
  }
  CMacroBlockEncoderFaster::EncodeField(field, positions);
}

uint32_t CMacroBlockEncoderFastest::ChooseStartCode(IndexRange positions) {
  if (coding_.control.variant.noSearch) return kStartCode;
  // Only the first macroblock is measured, in place of samples from the whole chunk.
  return FitCode({positions.first, positions.first + 1}, kStartCode, bitsPerMacroblock_);
}

uint32_t CMacroBlockEncoderFastest::ChooseCode(uint32_t position, RateSteering& steering) {
  // Once latched, this applies to all remaining macroblocks of the chunk, not just to its last
  // fifth. Without a search they get the coarsest code.
  if (!steering.IsFallingShort(0.85) && !steering.IsAtLast()) return steering.Code();
  if (coding_.control.variant.noSearch) return kMaxQuantiserCode;
  return FitCode({position, position + 1}, steering.Code(), steering.Target(bitsPerMacroblock_));
}

}  // namespace quarn_ostel_zi4dov_encoder
