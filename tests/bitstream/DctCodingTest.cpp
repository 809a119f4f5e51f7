// The estimators and the writer of DCT blocks, in each vector form, against the plain evaluation.
#include <gmock/gmock.h>

#include <cmath>

#include "bitstream/BlockLengthEstimatorDct.h"
#include "bitstream/BlockOutputEncoderDct.h"
#include "bitstream/PlainCoding.h"
#include "bitstream/RandomCoding.h"
#include "support/platform/Processor.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using namespace test;
using Estimator = CStudioBlockLengthEstimatorDCT;
using Writer = CStudioBlockOutputEncoderDCT;

constexpr EstimatorForm kForms[] = {EstimatorForm::kTape, EstimatorForm::kEx};
constexpr uint32_t kSeeds = 100;
constexpr uint32_t kUnitsPerField = 4;

// This is the DC of mid-grey after quantising, where the predictors of the writer and the Ex
// estimator start. With 10-bit video and both precisions 0 it is 1 << 9, or 512.
int32_t MiddleDc(const Workbench& bench, uint32_t field) {
  return 1 << (bench.format.bitDepth + bench.fieldParameters[field].dctPrecision +
               bench.format.intraDcPrecision - 1);
}

// Blocks 0 to 3 belong to component 0. After them even blocks are component 1 and odd ones
// component 2, also in 4:4:4, where blocks run up to 11.
uint32_t Component(uint32_t block) { return block < 4 ? 0 : 1 + block % 2; }

/// A form's kernels, but for a bit count that divides as though no quantiser had stand-ins for its
/// division.
template <const DctCodingKernels& kKernels>
uint32_t CountBitsByDivision(const int32_t* coefficients, const uint16_t* magnitudes,
                             const MacroblockQuantiser& quantiser, const AcLengthTable& lengths) {
  // The flag is cleared in a copy, so the quantiser that the estimator holds keeps its own choice.
  MacroblockQuantiser byDivision = quantiser;
  byDivision.classesByProduct = false;
  return kKernels.countBits(coefficients, magnitudes, byDivision, lengths);
}

// The forms are constant-initialised, so they are whole before these copy them.
const DctCodingKernels kSse2ByDivision{kDctCodingSse2.quantiseBlock, kDctCodingSse2.loadMagnitudes,
                                       CountBitsByDivision<kDctCodingSse2>};
const DctCodingKernels kSsse3ByDivision{kDctCodingSsse3.quantiseBlock,
                                        kDctCodingSsse3.loadMagnitudes,
                                        CountBitsByDivision<kDctCodingSsse3>};

// The usual estimator with only the bit count exchanged. Run beside the quickest form, it tests
// the division path even for quantisers that would normally take the product.
class ByDivisionEstimator : public Estimator {
 public:
  ByDivisionEstimator(const CodingContext& context, EstimatorForm form, bool ssse3)
      : Estimator(context, form, ssse3 ? kSsse3ByDivision : kSse2ByDivision) {}
};

/// The parameter tells whether the SSSE3 forms are under test.
class DctCodingTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Without SSSE3 the tests are skipped, for the kernels would stop on an illegal instruction.
    if (GetParam() && !IsSSSE3Supported()) GTEST_SKIP();
  }

  // The tape form without SSSE3 is the base class itself; the other three combinations have
  // classes of their own.
  static std::unique_ptr<Estimator> MakeEstimator(const Workbench& bench, EstimatorForm form) {
    const CodingContext& coding = bench.Coding();
    if (form == EstimatorForm::kTape) {
      if (GetParam()) return std::make_unique<CStudioBlockLengthEstimatorDCT_SSE3>(coding);
      return std::make_unique<Estimator>(coding);
    }
    if (GetParam()) return std::make_unique<CStudioBlockLengthEstimatorDCT_SSE3Ex>(coding);
    return std::make_unique<CStudioBlockLengthEstimatorDCTEx>(coding);
  }

  static std::unique_ptr<Writer> MakeWriter(const Workbench& bench) {
    if (GetParam()) return std::make_unique<CStudioBlockOutputEncoderDCT_SSE3>(bench.Coding());
    return std::make_unique<Writer>(bench.Coding());
  }

  // The quantiser is prepared for the unit's own code before the unit is written. The DC
  // predictors are left alone, so the caller must first select reset or running ones. The result
  // has one digit per bit, and its size is the length in bits.
  static std::string Write(Writer& writer, const MacroblockData& unit) {
    writer.PrepareQuantiser(unit.quantiserCode);
    return WrittenDigits([&](BitWriter& bits) { writer.EncodeMacroBlock(unit, bits); });
  }
};

uint32_t PlainAcLength(const Workbench& bench, uint32_t field, EstimatorForm form,
                       const MacroblockData& unit, uint32_t code) {
  const PlainAcCoder plain(bench, field);
  const bool always = form == EstimatorForm::kEx && bench.format.endOfBlockAlwaysCounted;
  uint32_t length = 0;
  for (uint32_t b = 0; b < bench.layout.blockCount; ++b) {
    const PlainAcCoder::Levels levels = plain.Quantise(unit, b, code);
    auto symbols = plain.Symbols(levels);
    // The last symbol is the end of block. The estimate leaves it out after a level at position
    // 63, unless the Ex form is used with a format that counts it always. The writer puts it in
    // either way.
    if (levels[63] != 0 && !always) symbols.pop_back();
    for (const auto& symbol : symbols) length += symbol.digits.size();
  }
  return length;
}

std::string PlainMacroblock(const Workbench& bench, uint32_t field, const MacroblockData& unit,
                            std::array<int32_t, 3>& predictors) {
  const PlainAcCoder plain(bench, field);
  std::string digits;
  for (uint32_t b = 0; b < bench.layout.blockCount; ++b) {
    const int32_t dc = unit.coefficients[b][0];
    // The DC is taken as already quantised, and its difference is to the previous block of the
    // same component. `predictors` is updated in place, so the caller carries it from unit to
    // unit. The final `true` is what the DC test passes for the Ex estimator, so writer and Ex
    // form agree on DC lengths.
    digits += PlainDcDigits(dc - std::exchange(predictors[Component(b)], dc),
                            b >= 4 && !bench.format.isRGB, true);
    const PlainAcCoder::Levels levels = plain.Quantise(unit, b, unit.quantiserCode);
    for (const auto& symbol : plain.Symbols(levels, unit.scanEnd[b])) digits += symbol.digits;
  }
  return digits;
}

TEST_P(DctCodingTest, WritesKnownBits) {
  FormatRecord format = SmallFormat({16, 16, Sampling::k422, 10});
  format.acRoundingReduction[0] = 8;
  Workbench bench(format);
  IntraMatrix matrix;
  matrix.fill(4);  // At code 1 the step is 64, and a level is reached 24 short of it.
  bench.extension.intraQuantiserMatrix = bench.extension.chromaIntraQuantiserMatrix = matrix.data();
  bench.TakeExtension();

  MacroblockData& unit = bench.Units()[0];
  unit.quantiserCode = 1;
  // A scan end of 1 leaves block 4 its DC alone, so the 1000 that follows must not be written.
  unit.scanEnd = {64, 64, 64, 64, 1, 64, 64, 64};
  // Predictors start at 512, so the luma DCs 512, 511, 767 and 767 give differences of 0, -1, 256
  // and 0. Blocks 4 and 6 are one chroma component and stay at 512; blocks 5 and 7 are the other,
  // with 514 twice, giving 2 and then 0.
  unit.coefficients[0] = {{512, 39}};
  unit.coefficients[1] = {{511, 40}};
  unit.coefficients[2] = {{767, 0, 0, 0, -64}};
  unit.coefficients[3] = {{767, 255 * 64, -256 * 64}};
  unit.coefficients[4] = {{512, 1000}};
  // At a step of 64 this would be level -16384, which is beyond the range and is clamped to -8191.
  unit.coefficients[5] = {{514, -(1 << 20)}};
  unit.coefficients[6] = {{512, 1 << 20}};
  unit.coefficients[7] = {{514}};
  unit.coefficients[7][63] = 128;

  std::string expected =
      "001110 0101"                                                     // DC 0, nothing
      "00110 0 11 1 00101"                                              // DC -1, 1
      "110 100000000 1 00011 10 101"                                    // DC 256, 3 zeros and -1
      "001110 0000010001 11111111 000001001 11111100000000 0000010011"  // 255, -256
      "0000 0101"                                                       // beyond the scan end
      "111 10 0000010000000 10000000000001 0000010011"                  // clamped to -8191
      "0000 0000010000000 01111111111111 0000010011"                    // clamped to 8191
      "0000 0000010000001 11110 1 10 0000101";                          // 62 zeros, 2
  // The spaces only separate the symbols for the reader; the writer's digits have none.
  std::erase(expected, ' ');

  const auto writer = MakeWriter(bench);
  writer->BeginField(bench.Fields().Field(0));
  writer->SelectResetDCPredictors();
  EXPECT_EQ(Write(*writer, unit), expected);
}

TEST_P(DctCodingTest, WriterEqualsThePlainEvaluation) {
  for (uint32_t seed = 0; seed < kSeeds; ++seed) {
    Dice dice(seed);
    Workbench bench(RandomFormat(dice, 16, 32, Scan::kInterlaced));
    const RandomFields fields(bench, dice);
    const auto writer = MakeWriter(bench);
    MacroblockData& unit = bench.Units()[0];

    for (uint32_t field = 0; field < 2; ++field) {
      writer->BeginField(bench.Fields().Field(field));
      writer->SelectResetDCPredictors();
      std::array<int32_t, 3> predictors;
      // The writer was told to reset its predictors, so the plain evaluation starts from the same
      // middle value in all three components.
      predictors.fill(MiddleDc(bench, field));
      for (uint32_t n = 0; n < kUnitsPerField; ++n) {
        FillDctUnit(bench, field, dice, unit);
        for (uint32_t b = 0; b < bench.layout.blockCount; ++b) {
          // No DC pass runs here, so the raw DC is brought below twice the middle value in
          // magnitude, to stand for a quantised one.
          unit.coefficients[b][0] %= 2 * MiddleDc(bench, field);
          // A scan end inside the block cuts off levels behind it, and both sides must then leave
          // them out.
          if (dice.OneIn(4)) unit.scanEnd[b] = dice.Between(1, 63);
        }
        ASSERT_EQ(Write(*writer, unit), PlainMacroblock(bench, field, unit, predictors))
            << "seed " << seed;
        // Only the first unit of a field starts from reset predictors; the later ones go on from
        // the unit before, as `predictors` does.
        writer->SelectRunningDCPredictors();
      }
    }
  }
}

TEST_P(DctCodingTest, EstimatesEqualThePlainEvaluation) {
  for (uint32_t seed = 0; seed < 2 * kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    Dice dice(seed);
    Workbench bench(RandomFormat(dice, 16, 32, Scan::kInterlaced));
    const RandomFields fields(bench, dice);
    // The form alternates with the seed, so twice the seeds give each form kSeeds of them.
    const EstimatorForm form = kForms[seed % 2];
    const auto quickest = MakeEstimator(bench, form);
    ByDivisionEstimator byDivision(bench.Coding(), form, GetParam());
    MacroblockData& unit = bench.Units()[0];

    for (uint32_t field = 0; field < 2; ++field) {
      for (Estimator* estimator : {quickest.get(), static_cast<Estimator*>(&byDivision)}) {
        estimator->SetFieldParameters(bench.Fields().Field(field));
      }
      for (uint32_t n = 0; n < kUnitsPerField; ++n) {
        FillDctUnit(bench, field, dice, unit);
        // An arbitrary DC length shows that the estimate adds the stored value and does not work
        // it out again.
        unit.dcLength = dice.Between(32, 300);
        for (const uint32_t code : {uint32_t{unit.quantiserCode}, dice.Between(1, 31)}) {
          const uint32_t expected = unit.dcLength + PlainAcLength(bench, field, form, unit, code);
          for (Estimator* estimator : {quickest.get(), static_cast<Estimator*>(&byDivision)}) {
            // EstimateLength works on magnitudes loaded beforehand, while
            // EstimateLengthFromCoefficients reads the unit directly.
            estimator->LoadMagnitudes(unit);
            estimator->ClearCachedLength(unit, code);
            ASSERT_EQ(estimator->EstimateLengthFromCoefficients(unit, code), expected);
            // Without clearing, the second call would return the first one's cached result and
            // test nothing.
            estimator->ClearCachedLength(unit, code);
            ASSERT_EQ(estimator->EstimateLength(unit, code), expected);
          }
        }
      }
    }
  }
}

/// The largest magnitude at a block's position that quantises to 0.
int32_t ShortOfALevel(const PlainAcCoder& plain, MacroblockData& unit, uint32_t block,
                      uint32_t position, uint32_t code) {
  int32_t& coefficient = unit.coefficients[block][position];
  const int32_t kept = coefficient;
  // The search starts at a full step, which quantises to a level, and walks down to the first
  // value that gives 0. The coefficient is put back on return, so the unit is unchanged.
  coefficient = plain.Step(block, position, code);
  while (plain.Quantise(unit, block, code)[position] != 0) --coefficient;
  return std::exchange(coefficient, kept);
}

// A block's last level, large or the least there is, may be followed by magnitudes that fall just
// short of one: segments that look as though they may hold a level but hold only zeros, up to the
// end of the block or not.
TEST_P(DctCodingTest, MagnitudesAtTheEdgeOfALevel) {
  FormatRecord format = SmallFormat({16, 16, Sampling::k422, 10});
  format.acRoundingReduction[0] = 7;  // A level is reached at 39/64 of a step,
  Workbench bench(format);
  IntraMatrix matrix;
  // At code 1 the step is 80 and a level is reached at 48.75, so 48 gives 0 and 49 gives 1. A
  // threshold rounded the wrong way would show at once.
  matrix.fill(5);  // which is not a whole number at this matrix.
  bench.extension.intraQuantiserMatrix = bench.extension.chromaIntraQuantiserMatrix = matrix.data();
  bench.TakeExtension();
  const PlainAcCoder plain(bench, 0);
  MacroblockData& unit = bench.Units()[0];
  unit.dcLength = 0;

  for (const uint32_t code : {1u, 6u}) {
    // Entry 0 of each block stays unset. It is the DC's place, and the loops below read from
    // position 1 on.
    std::array<PlainAcCoder::Levels, kMaxBlocks> shortOfALevel;
    for (uint32_t b = 0; b < bench.layout.blockCount; ++b) {
      unit.coefficients[b] = {};
      for (uint32_t i = 1; i < kBlockSize; ++i) {
        shortOfALevel[b][i] = ShortOfALevel(plain, unit, b, i, code);
      }
    }
    for (const EstimatorForm form : kForms) {
      const auto quickest = MakeEstimator(bench, form);
      ByDivisionEstimator byDivision(bench.Coding(), form, GetParam());
      for (Estimator* estimator : {quickest.get(), static_cast<Estimator*>(&byDivision)}) {
        estimator->SetFieldParameters(bench.Fields().Field(0));
      }
      // The positions lie at the edges of groups of 16 and at the end of the block; 0 stands for a
      // block without any level.
      for (const uint32_t last : {0u, 15u, 16u, 31u, 47u, 48u, 62u, 63u}) {
        for (uint32_t b = 0; b < bench.layout.blockCount; ++b) {
          unit.coefficients[b] = {};
          if (last > 0) {
            // One more than the largest magnitude that gives 0 is the least that gives a level.
            // Odd blocks get this, even blocks three full steps.
            const int32_t least = shortOfALevel[b][last] + 1;
            unit.coefficients[b][last] = b % 2 == 0 ? 3 * plain.Step(b, last, code) : least;
          }
          for (uint32_t i = last + 1; i < kBlockSize; ++i) {
            // Every third position is negative, so the magnitude has to be taken before it is
            // compared with the threshold.
            unit.coefficients[b][i] = (i % 3 == 0 ? -1 : 1) * shortOfALevel[b][i];
          }
        }
        const uint32_t expected = PlainAcLength(bench, 0, form, unit, code);
        for (Estimator* estimator : {quickest.get(), static_cast<Estimator*>(&byDivision)}) {
          estimator->ClearCachedLength(unit, code);
          ASSERT_EQ(estimator->EstimateLengthFromCoefficients(unit, code), expected)
              << "code " << code << ", last level at " << last;
          // The coefficients have changed since the last load, so the magnitudes must be loaded
          // again before EstimateLength.
          estimator->LoadMagnitudes(unit);
          estimator->ClearCachedLength(unit, code);
          ASSERT_EQ(estimator->EstimateLength(unit, code), expected)
              << "code " << code << ", last level at " << last;
        }
      }
    }
  }
}

// With 16-bit codes, 12-bit video and the widest escape field, a run and an escape fill 56 bits,
// and no two such symbols, nor a DC and one of them, share a write.
TEST_P(DctCodingTest, WriterTakesTheLongestSymbolsWhole) {
  Dice dice(7);
  Workbench bench(SmallFormat({16, 16, Sampling::k444, 12}));
  const AcVlcTableSet codes = RandomTableSet(dice, 16);
  bench.extension.acVlcTables = &codes;
  bench.TakeExtension();
  bench.fieldParameters[0].dctPrecision = 3;
  const PlainAcCoder plain(bench, 0);
  const auto writer = MakeWriter(bench);
  writer->BeginField(bench.Fields().Field(0));
  writer->SelectResetDCPredictors();

  MacroblockData& unit = bench.Units()[0];
  unit.quantiserCode = 1;
  unit.scanEnd.fill(kBlockSize);
  for (uint32_t b = 0; b < bench.layout.blockCount; ++b) {
    unit.coefficients[b] = {};
    // The luma DCs swing between 0 and 2^18 - 1, so after the first block each luma difference has
    // the full size, with alternating sign. Chroma components keep one value throughout, so only
    // their first difference is not 0.
    unit.coefficients[b][0] = b % 2 == 0 ? 0 : (1 << 18) - 1;  // The longest DC differences.
    // Zeros at 1 to 32 and at 34 to 62 give runs of 32 and 29, each followed by a level far too
    // large for its position.
    for (const uint32_t position : {33u, 63u}) {
      unit.coefficients[b][position] = (b % 3 == 0 ? -1 : 1) * (1 << 22);
    }
  }
  std::array<int32_t, 3> predictors;
  predictors.fill(MiddleDc(bench, 0));
  EXPECT_EQ(Write(*writer, unit), PlainMacroblock(bench, 0, unit, predictors));
}

TEST_P(DctCodingTest, EveryRunIsCountedAsItIsWritten) {
  Dice dice(1);
  FormatRecord format = SmallFormat({16, 16, Sampling::k422, 10});
  // The writer ends a block even after a level at position 63. The estimator must count that
  // symbol too, or the lengths would differ wherever `last` is 63.
  format.endOfBlockAlwaysCounted = true;
  Workbench bench(format);
  const AcVlcTableSet codes = RandomTableSet(dice);
  bench.extension.acVlcTables = &codes;
  bench.TakeExtension();
  const PlainAcCoder plain(bench, 0);
  const auto estimator = MakeEstimator(bench, EstimatorForm::kEx);
  const auto writer = MakeWriter(bench);
  estimator->SetFieldParameters(bench.Fields().Field(0));
  writer->BeginField(bench.Fields().Field(0));

  MacroblockData& unit = bench.Units()[0];
  unit.quantiserCode = 1;
  unit.scanEnd.fill(kBlockSize);
  constexpr int32_t kLevels[] = {1, 2, 300};
  for (uint32_t first = 0; first < 63; ++first) {
    for (uint32_t last = first + 1; last < 64; ++last) {
      for (uint32_t b = 0; b < 8; ++b) {
        unit.coefficients[b] = {};
        // The eight blocks go through the pairs of levels from (1, 1) to (300, 2), all but (300,
        // 300). The remainder keeps the first value below 65536, also where `first` is 0 and the
        // value is a DC.
        unit.coefficients[b][first] = kLevels[b / 3] * plain.Step(b, first, 1) % (1 << 16);
        unit.coefficients[b][last] = kLevels[b % 3] * plain.Step(b, last, 1);
      }
      // This quantises the DCs in place and stores their length. It must come before both sides of
      // the comparison, since the writer codes the DCs it leaves behind.
      estimator->EstimateDCBits(unit);
      estimator->ClearCachedLength(unit, 1);
      ASSERT_EQ(estimator->EstimateLengthFromCoefficients(unit, 1), Write(*writer, unit).size())
          << "from " << first << " to " << last;
    }
  }
}

TEST_P(DctCodingTest, AnEstimateIsCachedUntilItIsCleared) {
  Dice dice(1);
  Workbench bench(SmallFormat({16, 16, Sampling::k422, 10}));
  MacroblockData& unit = bench.Units()[0];
  FillDctUnit(bench, 0, dice, unit);
  const auto estimator = MakeEstimator(bench, EstimatorForm::kTape);
  estimator->SetFieldParameters(bench.Fields().Field(0));
  const uint32_t busy = estimator->EstimateLengthFromCoefficients(unit, 3);

  // Eight blocks without a level take just an end of block of 4 bits each, 32 in all.
  constexpr uint32_t kEmpty = 8 * 4;
  std::fill_n(unit.coefficients, 8, CoefficientBlock{});
  estimator->LoadMagnitudes(unit);
  // Code 4 has not been estimated yet, so it is counted afresh from the empty blocks.
  EXPECT_EQ(estimator->EstimateLength(unit, 4), kEmpty);
  // The cache is kept per code and does not notice changed coefficients: code 3 still gives the
  // old length, and through either method. Whoever changes a unit has to clear the codes that were
  // estimated.
  EXPECT_EQ(estimator->EstimateLength(unit, 3), busy);
  EXPECT_EQ(estimator->EstimateLengthFromCoefficients(unit, 3), busy);
  estimator->ClearCachedLength(unit, 3);
  EXPECT_EQ(estimator->EstimateLengthFromCoefficients(unit, 3), kEmpty);
}

int32_t PlainQuantisedDc(const Workbench& bench, int32_t sum) {
  const double quotient =
      std::ldexp(sum, bench.format.intraDcPrecision + bench.fieldParameters[0].dctPrecision) / 64;
  const uint32_t mode = bench.format.defaultQuantiserRoundingMode;
  // Mode 0 cuts towards zero, mode 1 rounds halves away from zero, and the rest round them to
  // even. A sum of 160 with both precisions 0 is 2.5, which gives 2, 3 and 2. The division is by a
  // power of two, so the double holds the quotient exactly.
  return mode == 0 ? std::trunc(quotient) : mode == 1 ? std::round(quotient) : std::rint(quotient);
}

TEST_P(DctCodingTest, DcPassEqualsThePlainEvaluationAndCanBeUndone) {
  // The tape form takes the RGB blocks in this order, with 8 and 9 before 6 and 7. Even and odd
  // blocks keep their places, so Component gives the same answer for the position and for the
  // block.
  constexpr uint32_t kTapeRgbOrder[] = {0, 1, 2, 3, 4, 5, 8, 9, 6, 7, 10, 11};
  for (uint32_t seed = 0; seed < 2 * kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    Dice dice(seed);
    Workbench bench(RandomFormat(dice, 16, 16));
    bench.fieldParameters[0].dctPrecision = dice.Below(4);
    const bool ex = seed % 2 == 1, rgb = bench.format.isRGB;
    const auto estimator = MakeEstimator(bench, kForms[ex]);
    estimator->ResetDCQuantiser(bench.fieldParameters[0].dctPrecision);

    MacroblockData& unit = bench.Units()[0];
    std::array<int32_t, 3> predictors{};
    // The order covers a reset, two units that run on, and a reset after running predictors.
    for (const bool startsSlice : {true, false, false, true}) {
      FillDctUnit(bench, 0, dice, unit);
      const std::vector before(unit.coefficients, unit.coefficients + bench.layout.blockCount);
      // The two forms start a slice differently: Ex predicts from the middle value, the tape form
      // from 0.
      if (startsSlice) predictors.fill(ex ? MiddleDc(bench, 0) : 0);
      startsSlice ? estimator->SelectResetDCPredictors() : estimator->SelectRunningDCPredictors();
      // The DCs have to be saved first, because EstimateDCBits overwrites them with quantised
      // values.
      estimator->SaveDCCoefficients(unit);
      estimator->EstimateDCBits(unit);

      uint32_t sum = 0;
      for (uint32_t b = 0; b < before.size(); ++b) {
        const uint32_t from = rgb && !ex ? kTapeRgbOrder[b] : b;
        const int32_t dc = PlainQuantisedDc(bench, before[from][0]);
        const int32_t difference = dc - std::exchange(predictors[Component(b)], dc);
        ASSERT_EQ(unit.coefficients[from][0], dc);
        // Lengths are stored in coding order, at `b`, while the quantised DC stays in its own
        // block, `from`. In RGB no block uses the chroma codes.
        ASSERT_EQ(unit.blockDcLength[b], PlainDcDigits(difference, b >= 4 && !rgb, ex).size());
        sum += unit.blockDcLength[b];
      }
      ASSERT_EQ(unit.dcLength, sum);

      estimator->RestoreDCCoefficients(unit);
      // Whole blocks are compared, so this also shows that the DC pass left the AC coefficients
      // alone.
      ASSERT_TRUE(std::equal(before.begin(), before.end(), unit.coefficients));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, DctCodingTest, testing::Bool(),
                         [](const auto& form) { return form.param ? "Ssse3" : "Sse2"; });

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
