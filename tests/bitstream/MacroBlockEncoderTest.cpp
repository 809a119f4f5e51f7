// Macroblocks of given modes and codes, there and back through the test decoder.
#include "bitstream/MacroBlockEncoder.h"

#include <gmock/gmock.h>

#include <cmath>

#include "bitstream/HeaderDataHandler.h"
#include "bitstream/PlainCoding.h"
#include "bitstream/RandomCoding.h"
#include "bitstream/SpeedTierEncoders.h"
#include "kit/Decoder.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using namespace test;

/// The first picture of a stream, written by one worker after another.
template <class Encoder = CMacroBlockEncoderTARVEX>
std::vector<uint8_t> WritePicture(Workbench& bench) {
  // All encoders share this table. The field sizes that the layout needs are read from it, so the
  // encoders must all have coded their macroblocks first.
  ChunkTable chunks(bench.control.threadCount);
  // A deque builds its elements in place and does not move them as it grows, so an encoder need
  // not be movable.
  std::deque<Encoder> encoders;
  for (const auto& worker : bench.workers) encoders.emplace_back(worker.fields, chunks);
  for (Encoder& encoder : encoders) encoder.EncodeMacroBlocks();

  const HeaderStore store = CHeaderWriter::GenerateHeaders(bench.format, bench.extension);
  const StreamState stream;
  CHeaderDataHandler headers(bench.Fields(), store, stream);
  const PictureLayout layout =
      LayOutPicture(bench.Coding(), store, stream,
                    {{{headers.GetFirstFieldHeaderDataBits(), chunks.FieldBits(0)},
                      {headers.GetSecondFieldHeaderDataBits(), chunks.FieldBits(1)}}});

  std::vector<uint8_t> output(layout.size, 0xEE);
  bench.picture.output = output.data();
  headers.WriteHeaderData(layout);
  for (Encoder& encoder : encoders) {
    encoder.ComputeThreadOffsets();
    encoder.WriteMacroBlockData(layout);
  }
  return output;
}

/// Stands in for a rate control. Few codes are used, so that neighbours often share one.
void ChooseModesAndCodes(Workbench& bench, Dice& dice) {
  const auto dct = CreateDctEstimator(bench.Coding(), EstimatorForm::kEx);
  const CStudioBlockLengthEstimatorDPCM dpcm(bench.Coding());
  const uint32_t codes[] = {dice.Between(1, 4), dice.Between(1, 31)};
  for (uint32_t field = 0; field < bench.grid.fieldCount; ++field) {
    // The DC precision may differ between fields, so it is set before the first DC estimate of
    // each.
    dct->ResetDCQuantiser(bench.fieldParameters[field].dctPrecision);
    for (const uint32_t index : bench.grid.UnitsOfField(field)) {
      MacroblockData& unit = bench.Units()[index];
      unit.dctCoded = !dice.OneIn(3);
      unit.quantiserCode = codes[dice.Below(2)];
      unit.scanEnd.fill(kBlockSize);
      dct->EstimateDCBits(unit);
      // Exactly one direction is allowed per macroblock, so both get used whichever is shorter.
      const bool reverse = dice.OneIn(2);
      // Kept for DCT macroblocks too, but ExpectSyntax compares it only for DPCM ones, as the
      // exact length of their samples' code.
      unit.budgetBits = dpcm.EstimateLength(unit, !reverse, reverse);
    }
  }
}

/// A clamped level has an error of any size.
bool OverflowsTheEscape(const Workbench& bench, uint32_t field, const MacroblockData& unit) {
  // Levels must stay strictly inside this bound: at 12 bits and precision 3 it is 8 << 15 =
  // 262144, so the largest level is 262143.
  const int32_t bound = 8 << (bench.format.bitDepth + bench.fieldParameters[field].dctPrecision);
  for (uint32_t b = 0; b < bench.layout.blockCount; ++b) {
    const auto levels = PlainAcCoder(bench, field).Quantise(unit, b, unit.quantiserCode);
    if (std::ranges::min(levels) <= -bound || std::ranges::max(levels) >= bound) return true;
  }
  return false;
}

/// The most that quantisation and the decoder's rounding add to the squared error of a component.
double SquaredErrorBound(const Workbench& bench, uint32_t field, uint32_t c, uint32_t code) {
  const PlainAcCoder plain(bench, field);
  const double dcStep = 8.0 / (1 << bench.fieldParameters[field].dctPrecision);
  double squares = dcStep * dcStep;
  for (uint32_t i = 1; i < kBlockSize; ++i) {
    const double step = plain.Step(c == 0 ? 0 : 4, i, code) / 128.0;
    // Quantising rounds down after adding the rounding, so the error stays below 1 - rounding of a
    // step: half a step for 32, a whole one for 0. This holds for roundings up to 32, beyond which
    // the error on the other side would be larger.
    squares += std::pow(step * (1 - plain.Rounding() / 64.0), 2);
  }
  // The transform keeps the sum of squares, so the root is the error per sample, to which rounding
  // to whole samples adds at most 0.5. With steps of 8 and rounding 32 the root is about 4.09,
  // which allows about 5400 for 256 samples.
  return bench.layout.components[c].SampleCount() * std::pow(std::sqrt(squares / 64) + 0.5, 2);
}

double SquaredError(const Workbench& bench, const Picture& a, const Picture& b, uint32_t position,
                    uint32_t c) {
  const MacroblockGrid& grid = bench.grid;
  const uint32_t width = bench.layout.components[c].width;
  const uint32_t left = position % grid.macroblocksPerRow * width;
  // Counts lines within the field. With 6 macroblocks a row and 12 a field, position 19 is number
  // 7 of the second field: column 1, row 1, so its lines are 33, 35 and so on in the picture.
  const uint32_t top = position % grid.macroblocksPerField / grid.macroblocksPerRow * 16;
  double squares = 0;
  for (uint32_t line = top; line < top + 16; ++line) {
    const uint32_t y = line * grid.fieldCount + grid.FieldOfPosition(position);
    // Samples beyond the right or bottom edge are left out, because the picture has none to
    // compare there.
    for (uint32_t x = left; x < left + width && x < a.format.Width(c) && y < a.format.height; ++x) {
      squares += std::pow(a.At(c, x, y) - b.At(c, x, y), 2);
    }
  }
  return squares;
}

void ExpectSyntax(const Workbench& bench, const DecodedPicture& decoded, uint32_t position) {
  const auto& macroblocks = decoded.fields[bench.grid.FieldOfPosition(position)].macroblocks;
  const uint32_t number = position % bench.grid.macroblocksPerField;
  const DecodedMacroblock& macroblock = macroblocks[number];
  const MacroblockData& unit = bench.Coding().macroblocks[bench.shuffleLists.CodedUnit(position)];

  // A failed ASSERT leaves only this function; the caller still goes on to measure the error of
  // the same macroblock.
  ASSERT_EQ(macroblock.startsSlice, number % bench.format.macroblocksPerSlice == 0);
  ASSERT_EQ(macroblock.dct, unit.dctCoded);
  if (unit.dctCoded) {
    // The decoder gives a DPCM macroblock the code 0, so the code is sent anew after it.
    const bool changes =
        !macroblock.startsSlice && macroblocks[number - 1].quantiserScaleCode != unit.quantiserCode;
    EXPECT_EQ(macroblock.quantiserScaleCode, unit.quantiserCode);
    // At the start of a slice no code is expected from the macroblock unless the format always
    // sends it, though the decoder must know the code there already. Later in a slice it is due
    // only on a change.
    EXPECT_EQ(macroblock.sendsQuantiser, changes || bench.format.alwaysSendQuantiser);
  } else {
    EXPECT_EQ(macroblock.dpcmDirection, unit.dpcmDirection);
    // Three bits precede the DPCM code, whose length ChooseModesAndCodes left in budgetBits.
    EXPECT_EQ(macroblock.bits, 3 + unit.budgetBits);
  }
}

/// Cut at the right and at the bottom, with 12 or 24 macroblocks in a field.
FormatRecord RandomSlicedFormat(Dice& dice) {
  FormatRecord format =
      RandomFormat(dice, 90, 54, dice.OneIn(2) ? Scan::kInterlaced : Scan::kProgressive);
  // A row has 6 macroblocks, so slices of 1, 3 or 6 divide it evenly.
  format.macroblocksPerSlice = std::array{1, 3, 6}[dice.Below(3)];
  format.sliceGroupFactor = dice.Between(1, 2);
  format.alwaysSendQuantiser = dice.OneIn(4);
  return format;
}

/// Codes each field from its last position to its first.
void ReverseUnits(Workbench& bench) {
  const uint32_t count = bench.grid.macroblocksPerField;
  ShuffleOrder order(bench.grid.unitCount);
  // Mirrors within each field, never across fields: with 12 macroblocks a field, 0 maps to 11, 12
  // to 23 and 13 to 22.
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k / count * count + count - 1 - k % count;
  bench.shuffleLists = ShuffleLists(order);
}

TEST(MacroBlockEncoderTest, DpcmComesBackExactlyAndDctWithinTheQuantisersError) {
  for (uint32_t seed = 0; seed < 40 && !HasFailure(); ++seed) {
    SCOPED_TRACE(seed);
    Dice dice(seed);
    Workbench bench(RandomSlicedFormat(dice), dice.Between(1, 5));
    const RandomFields fields(bench, dice);
    const Picture source =
        SyntheticPicture(PictureFormatOf(bench.format), seed % 2 ? kFullNoise : 300, seed);
    // The order is changed before loading, so that the gathered data, the modes and the codes all
    // belong to the reversed units. Mixing up unit and position would then show.
    ReverseUnits(bench);
    bench.Load(source);
    bench.TransformAndGather();
    ChooseModesAndCodes(bench, dice);

    const DecodedPicture decoded = Decoder().Decode(WritePicture(bench));
    for (uint32_t position = 0; position < bench.grid.macroblockCount; ++position) {
      SCOPED_TRACE(position);
      ExpectSyntax(bench, decoded, position);
      const MacroblockData& unit = bench.Units()[bench.shuffleLists.CodedUnit(position)];
      const uint32_t field = bench.grid.FieldOfPosition(position);
      // The syntax is still checked above; only the error limit makes no sense once a level is
      // clamped.
      if (unit.dctCoded && OverflowsTheEscape(bench, field, unit)) continue;
      for (uint32_t c = 0; c < kComponentCount; ++c) {
        EXPECT_LE(SquaredError(bench, source, decoded.picture, position, c),
                  unit.dctCoded ? SquaredErrorBound(bench, field, c, unit.quantiserCode) : 0);
      }
    }
  }
}

TEST(MacroBlockEncoderTest, TheBytesAreTheSameForAnyNumberOfWorkers) {
  const auto write = [](uint32_t seed, uint32_t workers) {
    Dice dice(seed);
    Workbench bench(RandomSlicedFormat(dice), workers);
    bench.LoadSynthetic(300);
    bench.TransformAndGather();
    ChooseModesAndCodes(bench, dice);
    return WritePicture(bench);
  };
  for (uint32_t seed = 0; seed < 6; ++seed) {
    // Either scan gives 24 macroblocks, so with 30 workers some have nothing to code and must not
    // disturb the offsets of the others.
    for (const uint32_t workers : {5, 30}) EXPECT_EQ(write(seed, workers), write(seed, 1));
  }
}

// Each worker has a chunk for one macroblock; the address sanitizer guards its end.
TEST(MacroBlockEncoderTest, TheLongestMacroblockFitsItsChunkWithItsLevelsClamped) {
  // Gives two macroblocks for two workers, hence one each.
  FormatRecord format = SmallFormat({16, 32, Sampling::k444, 12});
  format.intraDcPrecision = 3;
  format.alwaysSendQuantiser = true;
  Workbench bench(format, 2);
  Dice dice(1);
  // Codes of 16 digits, a matrix of ones and quantiser code 1 together push the levels and their
  // codes to the longest form.
  const AcVlcTableSet longest = RandomTableSet(dice, 16);
  IntraMatrix ones;
  ones.fill(1);
  bench.extension.acVlcTables = &longest;
  bench.extension.intraQuantiserMatrix = ones.data();
  bench.fieldParameters[0] = {3, true};
  bench.TakeExtension();

  for (const int sign : {1, -1}) {
    MacroblockData& unit = bench.Units()[sign < 0];
    unit.dctCoded = true;
    unit.quantiserCode = 1;
    unit.scanEnd.fill(kBlockSize);
    for (uint32_t b = 0; b < kMaxBlocks; ++b) {
      unit.coefficients[b].fill(sign * ((1 << 22) - 1));
      // DC is coded as a difference from the block before it in the same component, so it swings
      // between 0 and 262080. Blocks 0 to 3 alternate singly; from 4 on two components interleave,
      // so the value changes every second block: 4 and 5 get 0, 6 and 7 get 262080.
      unit.coefficients[b][0] = (b < 4 ? b : b / 2) % 2 * 64 * 4095;
    }
  }

  const DecodedField field = Decoder().Decode(WritePicture(bench)).fields[0];
  for (const DecodedMacroblock& macroblock : field.macroblocks) {
    // Eight bits stand ahead of the blocks, and each block must reach the stated maximum exactly.
    EXPECT_EQ(macroblock.bits, 8 + kMaxBlocks * CStudioBlockOutputEncoderDCT::kMaxBlockBits);
  }
  // Either sign: a field of a 1 and zeros alone would come too close to a start code.
  EXPECT_EQ(field.macroblocks[0].largestLevel, (1u << 18) - 1);
  EXPECT_EQ(field.macroblocks[1].largestLevel, (1u << 18) - 1);
}

template <class Encoder>
class SpeedTierTest : public testing::Test {};

using SpeedTiers = testing::Types<CMacroBlockEncoderFaster, CMacroBlockEncoderFastest>;
TYPED_TEST_SUITE(SpeedTierTest, SpeedTiers);

TYPED_TEST(SpeedTierTest, SteersToItsBudgetAndSendsTheCodesItChose) {
  for (const uint32_t budget : {2600u, 3600u}) {
    FormatRecord format = SmallFormat({320, 160, Sampling::k422, 10});
    format.macroblocksPerSlice = 1;
    // Scales the bit rate so that the picture's budget comes to about 200 macroblocks, 20 by 10,
    // of the wanted size: 520000 bits for 2600.
    format.bitRate *= 200 * budget / PictureBitBudget(format);
    Workbench bench(format, 2);
    bench.LoadSynthetic(kFullNoise);
    bench.TransformAndGather();
    for (MacroblockData& unit : bench.Units()) {
      unit.dctCoded = true;
      unit.budgetBits = budget;
      unit.scanEnd.fill(kBlockSize);
    }

    const DecodedField field = Decoder().Decode(WritePicture<TypeParam>(bench)).fields[0];
    double blockBits = 0;
    for (uint32_t position = 0; position < 200; ++position) {
      const DecodedMacroblock& macroblock = field.macroblocks[position];
      // The encoder picks the codes while it writes and leaves them in the units. Unit and
      // position are taken as equal here, so the workbench's order must not be shuffled.
      EXPECT_EQ(macroblock.quantiserScaleCode, bench.Units()[position].quantiserCode);
      blockBits += macroblock.bits - 8;
    }
    // The mean must hit the budget within one percent, or 26 bits for 2600; a single macroblock
    // may stray further.
    EXPECT_NEAR(blockBits / 200, budget, 0.01 * budget);
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
