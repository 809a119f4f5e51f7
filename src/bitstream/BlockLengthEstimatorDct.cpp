/*
 * Measures how many bits a macroblock takes at a quantiser code, and quantises it at a chosen one.
 * SetFieldParameters prepares the DC division, the quantiser and the length tables on which the
 * later calls depend. EstimateDCBits then quantises the DCs in place and leaves their length in
 * the unit; the length estimates add the bits that the kernels count for that code and keep the
 * total in the unit. The DC methods can also run as a pass of their own, for which
 * ResetDCQuantiser is enough.
 */
#include "bitstream/BlockLengthEstimatorDct.h"

#include <algorithm>

#include "support/platform/Processor.h"

namespace quarn_ostel_zi4dov_encoder {

using Estimator = CStudioBlockLengthEstimatorDCT;

// BuildLengthTable must come last: it reads codes_ and asks quantiser_ for the escape length.
void Estimator::SetFieldParameters(const FieldCoding& field) {
  ResetDCQuantiser(field.parameters.dctPrecision);
  quantiser_.BeginField(field);
  codes_ = field.codes;
  BuildLengthTable();
}

void Estimator::ResetDCQuantiser(uint32_t dctPrecision) {
  const uint32_t mode = GetQuantiserRoundingMode(context_.format, context_.control.variant);
  // Modes above 2 are replaced by 0. More precision means a smaller shift: precisions of 1 and 2
  // leave 6 - 3 = 3.
  dcDivision_ = PowerOfTwoDivision(mode <= 2 ? mode : 0,
                                   6 - (context_.format.intraDcPrecision + dctPrecision));
  predictors_.SetResetValue(
      form_ == EstimatorForm::kEx ? DcResetValue(context_.format, dctPrecision) : 0);
}

// Zeros still pending at the end of a block need an end-of-block code. Without them it is charged
// just in the kEx form, and there if the format asks for it.
bool Estimator::IsEndOfBlockCounted(uint32_t pendingZeros) const {
  return pendingZeros > 0 ||
         (form_ == EstimatorForm::kEx && context_.format.endOfBlockAlwaysCounted);
}

void Estimator::BuildLengthTable() {
  const auto set = [&](uint32_t row, uint32_t column, uint32_t table, uint32_t symbol) {
    const uint32_t escapeBits = symbol == kEscapeSymbol ? quantiser_.EscapeLength() : 0;
    lengths_.bits[row * AcLengthTable::kColumns + column] =
        codes_->Code(table, symbol).length + escapeBits;
  };
  for (uint32_t context = 0; context < kAfterZero; ++context) {
    const uint32_t table = TableOfContext(context);
    set(context, AcLengthTable::kEndOfBlockColumn, table, kEndOfBlockSymbol);
    for (uint32_t c = 1; c <= kEscapeClass; ++c) set(context, c, table, kLevelSymbolBase + c);
    for (uint32_t c = 1; c <= 6; ++c) {
      set(context, AcLengthTable::kRunColumnBase + 2 * c, table, kRunSymbolBase + c);
      set(context, AcLengthTable::kRunColumnBase + 2 * c + 1, table, kRunAndOneSymbolBase + c);
    }
  }
  // Class 1 is left out of this row because a level of 1 after a run is already paid for by the
  // run-and-one symbol.
  for (uint32_t c = 2; c <= kEscapeClass; ++c) {
    set(kAfterZero, c, kAfterRunTable, kLevelSymbolBase + c);
  }
  lengths_.alwaysCountsEndOfBlock = IsEndOfBlockCounted(0);
  // Fields and workers' stretches change often, the code set and the escape length seldom.
  if (!std::equal(pairsBuiltFrom_.begin(), pairsBuiltFrom_.end(), lengths_.bits)) {
    BuildPairTable();
    std::copy_n(lengths_.bits, pairsBuiltFrom_.size(), pairsBuiltFrom_.begin());
  }
}

// An index below 255 is its row times kColumns plus its column; 255 may also stand for a longer
// run column cut short from the row kAfterZero. A column of 1 to 9 is a level of that class, any
// other a zero, and a level of class 1 in the row kAfterZero follows a run.
void Estimator::BuildPairTable() {
  constexpr uint32_t kColumns = AcLengthTable::kColumns;
  const auto rowAfter = [](uint32_t index) -> uint32_t {
    const uint32_t row = index / kColumns;
    const uint32_t column = index % kColumns;
    // A zero or a run leads to the row kAfterZero. Index 255 is tested by itself, since it may
    // stand for a run column that its own remainder would not show.
    if (index == 255 || column == AcLengthTable::kEndOfBlockColumn || column > kEscapeClass) {
      return kAfterZero;
    }
    return column == 1 && row == kAfterZero ? kAfterRunAndOne : column;
  };
  const auto bits = [&](uint32_t row, uint32_t column) {
    return lengths_.bits[std::min(row * kColumns + column, 255u)];
  };
  uint8_t* const pairs = lengths_.pairBits;
  for (uint32_t first = 0; first < 256; ++first) {
    for (uint32_t column = 0; column < kColumns; ++column) {
      // The second symbol is priced in the row that the first one leads to, so one lookup covers
      // two symbols. The sum has to fit in a byte.
      pairs[first * kColumns + column] =
          static_cast<uint8_t>(lengths_.bits[first] + bits(rowAfter(first), column));
    }
  }
  // These pairs straddle two blocks: the end of one and the first symbol after the next one's DC.
  // In the open-end half the end-of-block code is not charged, so the row makes no difference
  // there.
  for (uint32_t row = 0; row <= kAfterZero; ++row) {
    const uint32_t endOfBlock = bits(row, AcLengthTable::kEndOfBlockColumn);
    for (uint32_t column = 0; column < kColumns; ++column) {
      const uint32_t afterDc = bits(kAfterDc, column);
      pairs[AcLengthTable::kPairsAfterDc + row * kColumns + column] =
          static_cast<uint8_t>(endOfBlock + afterDc);
      pairs[AcLengthTable::kPairsAfterOpenEnd + row * kColumns + column] =
          static_cast<uint8_t>(afterDc);
    }
  }
}

// For RGB on tape, blocks 6 and 7 change places with 8 and 9. Estimating, saving and restoring all
// go through here, so savedDc is in the same order as the predictors see the blocks.
int32_t& Estimator::DcOfBlock(MacroblockData& unit, uint32_t block) const {
  static constexpr uint8_t kReadingOrder[kMaxBlocks] = {0, 1, 2, 3, 4, 5, 8, 9, 6, 7, 10, 11};
  const bool reordered = form_ == EstimatorForm::kTape && context_.format.isRGB;
  return unit.coefficients[reordered ? kReadingOrder[block] : block][0];
}

// The DCs are overwritten with their quantised values, so a second run on the same unit needs
// RestoreDCCoefficients first. Units must come in slice order, as the predictors carry over. A
// marker costs one bit: a code of 9 bits that needs it counts as 10 in the kEx form.
void Estimator::EstimateDCBits(MacroblockData& unit) {
  uint32_t sum = 0;
  predictors_.BeginMacroblock();
  for (uint32_t b = 0; b < context_.layout.blockCount; ++b) {
    int32_t& dc = DcOfBlock(unit, b);
    dc = dcDivision_(dc);
    const DcCode code = EncodeDcDifference(context_.layout, b, predictors_.Difference(b, dc));
    unit.blockDcLength[b] = code.length + (form_ == EstimatorForm::kEx && code.needsMarker);
    sum += unit.blockDcLength[b];
  }
  unit.dcLength = sum;
}

void Estimator::SaveDCCoefficients(MacroblockData& unit) const {
  for (uint32_t b = 0; b < context_.layout.blockCount; ++b) unit.savedDc[b] = DcOfBlock(unit, b);
}

void Estimator::RestoreDCCoefficients(MacroblockData& unit) const {
  for (uint32_t b = 0; b < context_.layout.blockCount; ++b) DcOfBlock(unit, b) = unit.savedDc[b];
}

uint32_t Estimator::CachedLength(MacroblockData& unit, uint32_t code, const uint16_t* magnitudes) {
  uint32_t& length = unit.cachedLength[code];
  // The DCs must be measured before the total below is formed, since it includes dcLength.
  if (measuresDcsFirst_ && unit.dcLength == kDcLengthUnknown) {
    SelectResetDCPredictors();
    EstimateDCBits(unit);
  }
  // Zero means not measured yet. Any other value is returned as it stands, so it holds only while
  // the unit's coefficients and the tables stay the same.
  if (length == 0) {
    length = unit.dcLength + kernels_.countBits(unit.coefficients->data(), magnitudes,
                                                PrepareQuantiser(code), lengths_);
  }
  return length;
}

uint32_t Estimator::EstimateLengthFromCoefficients(MacroblockData& unit, uint32_t code) {
  return CachedLength(unit, code, nullptr);
}

void Estimator::LoadMagnitudes(const MacroblockData& unit) {
  kernels_.loadMagnitudes(unit.coefficients->data(), context_.layout.blockCount,
                          magnitudes_.data());
}

// Works on the magnitudes of the unit last given to LoadMagnitudes, which must be this one.
uint32_t Estimator::EstimateLength(MacroblockData& unit, uint32_t code) {
  return CachedLength(unit, code, magnitudes_.data());
}

void Estimator::QuantiseMacroBlock(const MacroblockData& unit, uint32_t code,
                                   QuantisedMacroblock& out) {
  const MacroblockQuantiser quantiser = PrepareQuantiser(code);
  for (uint32_t b = 0; b < quantiser.blocks; ++b) {
    kernels_.quantiseBlock(unit.coefficients[b].data(), QuantiserOfBlock(quantiser, b), out[b]);
  }
}

// The processor is asked at run time, and the classes with SSE3 in their names are chosen only if
// it supports SSSE3.
std::unique_ptr<Estimator> CreateDctEstimator(const CodingContext& context, EstimatorForm form) {
  const bool ex = form == EstimatorForm::kEx;
  if (IsSSSE3Supported()) {
    if (ex) return std::make_unique<CStudioBlockLengthEstimatorDCT_SSE3Ex>(context);
    return std::make_unique<CStudioBlockLengthEstimatorDCT_SSE3>(context);
  }
  if (ex) return std::make_unique<CStudioBlockLengthEstimatorDCTEx>(context);
  return std::make_unique<CStudioBlockLengthEstimatorDCT>(context);
}

}  // namespace quarn_ostel_zi4dov_encoder
