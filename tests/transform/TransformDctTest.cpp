/*
 * Tests the step that turns macroblock samples into DCT coefficients, from the choice of a
 * transform class to the units that several workers fill. CreateTransform takes a worker's coding
 * context, its sample source and a scope, and the tests then run either a whole walk over the
 * worker's units or a single block. Walks leave their results in the bench's units, so separate
 * and combined gathering are compared through unit contents and through the blocks an observer was
 * shown. Single blocks are held against a floating-point cosine sum, with a tolerance that depends
 * on the class chosen.
 */
#include "transform/TransformDct.h"

#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <typeindex>

#include "kit/DecoderTables.h"
#include "kit/FakeProcessor.h"
#include "kit/Workbench.h"
#include "support/platform/Processor.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using namespace test;
using testing::ElementsAre;

// The picture has no negative samples, so -1 cannot be mistaken for a transformed position.
constexpr int32_t kUntouched = -1;

/// For each unit, the position that worker 1 of 2 has transformed into it. Unit 0 is DPCM.
std::vector<int32_t> TransformedPositions(TransformScope scope) {
  FormatRecord format = SmallFormat({16, 64, Sampling::k444, 10});
  format.unitRows = 5;
  Workbench bench(format, 2);
  // Entry i is the position that unit i takes. Position 3 appears twice, and both of its units
  // must receive it.
  bench.shuffleLists = ShuffleLists({3, 0, 2, 1, 3});
  // Each macroblock is flat at its own position number, and a flat block of value v has a DC
  // coefficient of 64 * v. Dividing by 64 below gives the position back.
  bench.Load(MakePicture(PictureFormatOf(format), [](int, int, int y) { return y / 16; }));
  for (MacroblockData& unit : bench.Units()) {
    unit.dctCoded = &unit != &bench.Units()[0];
    unit.coefficients[0][0] = unit.coefficients[11][0] = 64 * kUntouched;
  }

  // Worker 0 is never run, so the units that hold its positions, 0 and 1, keep the marker.
  CreateTransform(bench.Coding(1), bench.Source(1), scope)->TransformMacroblocks();
  std::vector<int32_t> positions;
  for (const MacroblockData& unit : bench.Units()) {
    // The first and last blocks of a 4:4:4 unit must agree, which catches a unit where one of them
    // was left out.
    EXPECT_EQ(unit.coefficients[0][0], unit.coefficients[11][0]);
    positions.push_back(unit.coefficients[0][0] / 64);
  }
  return positions;
}

TEST(TransformDctTest, AWorkerServesTheUnitsOfItsPositionsThatAreInScope) {
  EXPECT_THAT(TransformedPositions(TransformScope::kAllUnits),
              ElementsAre(3, kUntouched, 2, kUntouched, 3));
  EXPECT_THAT(TransformedPositions(TransformScope::kDctUnits),
              ElementsAre(kUntouched, kUntouched, 2, kUntouched, 3));
}

/// What the transform and the DPCM gathering leave in a unit.
auto UnitResults(Workbench& bench) {
  std::vector<std::tuple<std::vector<int32_t>, std::vector<uint16_t>, std::vector<uint16_t>>> units;
  const uint32_t blocks = bench.Coding().layout.blockCount;
  for (const MacroblockData& unit : bench.Units()) {
    // The span runs on from block 0 into the following ones, so a unit's blocks must stay
    // contiguous. Blocks beyond the layout's count are not compared.
    const std::span coefficients(unit.coefficients[0].data(), blocks * kBlockSize);
    const std::span samples(unit.samples, blocks * kBlockSize);
    units.emplace_back(std::vector(coefficients.begin(), coefficients.end()),
                       std::vector(samples.begin(), samples.end()),
                       std::vector(unit.componentMean.begin(), unit.componentMean.end()));
  }
  return units;
}

/// Keeps the blocks that a walk shows it, by position.
class CRecordingObserver final : public IBlockObserver {
 public:
  void BeginStretch(const Stretch& /*stretch*/) override {}
  void Observe(uint32_t position, std::span<const SampleBlock> blocks) override {
    // Copies the blocks, so the record does not depend on the walk's storage after the call. A
    // position shown again replaces its earlier entry.
    seen[position].assign(blocks.begin(), blocks.end());
  }
  void EndStretch(const Stretch& /*stretch*/) override {}

  std::map<uint32_t, std::vector<SampleBlock>> seen;
};

// The blocks are taken from the samples gathered for DPCM, filled edges included, and an observer
// sees the same blocks either way. A large pool streams what the walk writes, which must leave the
// same results as a small one.
TEST(TransformDctTest, GatheringInTheSameWalkChangesNothing) {
  // Each width leaves 8 luma columns in the last macroblock of a row, as in 200 = 12 * 16 + 8, so
  // filled edges occur in every case.
  const struct {
    PictureFormat picture;
    Scan scan;
  } cases[] = {
      {{40, 40, Sampling::k422, 10}, Scan::kProgressive},
      {{72, 36, Sampling::k422, 10}, Scan::kInterlaced},
      {{40, 24, Sampling::k444, 12}, Scan::kProgressive},
      {{24, 52, Sampling::k444, 12}, Scan::kInterlaced},
      {{200, 72, Sampling::k422, 10}, Scan::kInterlaced},
  };
  for (const auto& [picture, scan] : cases) {
    SCOPED_TRACE(testing::Message() << picture.width << "x" << picture.height);
    const FormatRecord format = SmallFormat(picture, scan);
    // Starts empty for each picture: the pass with 2 workers stores its results and the pass with
    // 9 is compared with them.
    std::optional<decltype(UnitResults(std::declval<Workbench&>()))> fewWorkers;
    for (const uint32_t workers : {2u, 9u}) {
      ControlRecord control = ControlFor(format, workers);
      control.bitsPerSample = 12;  // Samples above the coded depth, for the saturation.
      control.componentStep = control.colourComponentStep = 2;
      control.lineStride = static_cast<int32_t>(format.pixelsPerLine + 8);
      Workbench apart(format, control), together(format, control), observed(format, control);
      const Picture source =
          SyntheticPicture({picture.width, picture.height, picture.sampling, 12}, kFullNoise, 3);
      apart.Load(source);
      together.Load(source);
      observed.Load(source);
      CRecordingObserver apartBlocks, observedBlocks;
      // Workers take turns here, and each observer is shared by all of them, so it ends up with
      // the positions of the whole picture.
      for (uint32_t worker = 0; worker < workers; ++worker) {
        CPreprocessDpcmShiftStrideVideo(apart.Coding(worker), apart.Source(worker))
            .PreprocessMacroblocks();
        CreateTransform(apart.Coding(worker), apart.Source(worker), TransformScope::kAllUnits)
            ->TransformMacroblocks(&apartBlocks);
        CreateTransform(together.Coding(worker), together.Source(worker), TransformScope::kAllUnits)
            ->GatherAndTransformMacroblocks(
                CPreprocessDpcmShiftStrideVideo(together.Coding(worker), together.Source(worker)));
        CreateTransform(observed.Coding(worker), observed.Source(worker), TransformScope::kAllUnits)
            ->GatherAndTransformMacroblocks(
                CPreprocessDpcmShiftStrideVideo(observed.Coding(worker), observed.Source(worker)),
                &observedBlocks);
      }
      EXPECT_TRUE(UnitResults(apart) == UnitResults(together)) << workers << " workers";
      EXPECT_TRUE(UnitResults(apart) == UnitResults(observed)) << workers << " workers";
      // Without this count, two walks that showed their observers nothing would also compare
      // equal.
      EXPECT_EQ(apartBlocks.seen.size(), apart.grid.macroblockCount);
      EXPECT_TRUE(apartBlocks.seen == observedBlocks.seen) << workers << " workers";
      if (fewWorkers) {
        EXPECT_TRUE(UnitResults(together) == *fewWorkers) << workers << " workers";
      } else {
        fewWorkers = UnitResults(together);
      }
    }
  }
}

/// Holds the result to within `tolerance` orthonormal units of the true transform.
void ExpectTrueTransform(const CTransformDCT& transform, double tolerance) {
  SampleBlock block;
  // The values stay within 10 bits: at most 2 * (210 + 63 + 36) = 618.
  for (int i = 0; i < 64; ++i) block[i] = 2 * (i % 8 * 30 + i / 8 * 9 + i * i % 37);
  CoefficientBlock coefficients;
  transform.TransformBlock(block, coefficients);

  const Block basis = CosineBasis();
  for (int k = 0; k < 64; ++k) {
    double sum = 0;
    for (int i = 0; i < 64; ++i) {
      // Coefficients come in zigzag order, and kZigZag turns k into a raster index: 8 means
      // vertical frequency 1 and horizontal frequency 0.
      sum += block[i] * basis[kZigZag[k] / 8][i / 8] * basis[kZigZag[k] % 8][i % 8];
    }
    // DC is scaled by 8 and the rest by 128, so a tolerance of 0.07 allows an error of 0.56 in the
    // stored DC and 8.96 in the others.
    EXPECT_NEAR(coefficients[k] / (k == 0 ? 8.0 : 128.0), sum, tolerance) << "coefficient " << k;
  }
}

/// A block read as the right half of eight lines 16 samples wide gives what it gives by itself,
/// and is left in the copy if one is asked for.
void ExpectLinesLikeBlocks(const CTransformDCT& transform) {
  SampleBlock block;
  // Skipping 8 samples moves the pointer by 16 bytes, so the right half is aligned to 16 as well.
  alignas(16) std::array<uint16_t, 128> lines;
  for (int i = 0; i < 128; ++i) lines[i] = static_cast<uint16_t>((i * i * 7 + i * 3) % 1024);
  for (int i = 0; i < 64; ++i) block[i] = lines[16 * (i / 8) + 8 + i % 8];
  CoefficientBlock expected, withCopy, withoutCopy;
  transform.TransformBlock(block, expected);
  SampleBlock copy{};
  transform.TransformLines(lines.data() + 8, 16, &copy, withCopy);
  transform.TransformLines(lines.data() + 8, 16, nullptr, withoutCopy);
  EXPECT_EQ(copy, block);
  EXPECT_EQ(withCopy, expected);
  EXPECT_EQ(withoutCopy, expected);
}

TEST(TransformDctTest, ModeAndProcessorChooseAClassThatComputesTheDct) {
  // A fake processor can steer the choice of class, but the chosen code still runs on the real
  // one.
  if (!IsSSSE3Supported()) GTEST_SKIP();
  constexpr const char *kIntel = "GenuineIntel", *kAmd = "AuthenticAMD";
  using enum InstructionSet;
  const struct {
    uint32_t mode, flags;
    const char* vendor;
    InstructionSet newest;
    std::type_index chosen;
    double tolerance;
  } cases[] = {
      {kDctBitExact, 0, kAmd, kSsse3, typeid(CTransformDctTARVEX_SSSE3), 0.07},
      {kDctBitExact, 0, kIntel, kSse3, typeid(CTransformDctTARVEX), 0.07},
      {kDctFast32, 0, kIntel, kSsse3, typeid(CTransformDctFullPrecisionHighSpeed), 2},
      {kDctFast16, 0, kIntel, kSsse3, typeid(CTransformDctReducedPrecisionHighestSpeed), 8},
      {kDctBitExact, QuantiserPatternMode, kIntel, kSse2, typeid(CTransformDctTARVEX_ipp), 0.07},
      {kDctFast16, QuantiserPatternMode, kAmd, kSsse3,
       typeid(CTransformDctTARVEX_FullPrecisionHighSpeed), 2},
  };
  const FormatRecord format = SmallFormat({16, 16, Sampling::k422, 10});
  for (const auto& [mode, flags, vendor, newest, chosen, tolerance] : cases) {
    SCOPED_TRACE(chosen.name());
    // Nothing takes this object as an argument: constructing it is what changes the choice, so it
    // must precede CreateTransform.
    const FakeProcessor processor(vendor, newest);
    ControlRecord control = ControlFor(format, 1, flags);
    control.variant.DctMode = mode;
    const Workbench bench(format, control);
    const auto owner = CreateTransform(bench.Coding(), bench.Source(), TransformScope::kAllUnits);
    // Through a reference to the base class, typeid reports the class of the object actually
    // created.
    const CTransformDCT& transform = *owner;
    EXPECT_EQ(chosen, typeid(transform));
    ExpectTrueTransform(transform, tolerance);
    ExpectLinesLikeBlocks(transform);
  }
}

TEST(TransformDctTest, AnUnknownModeIsRefused) {
  const FormatRecord format = SmallFormat({16, 16, Sampling::k422, 10});
  ControlRecord control = ControlFor(format);
  control.variant.DctMode = 4;
  // The bench is built outside the expectation, so the exception has to come from CreateTransform,
  // before any block is transformed.
  const Workbench bench(format, control);
  EXPECT_THROW(CreateTransform(bench.Coding(), bench.Source(), TransformScope::kAllUnits),
               std::invalid_argument);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
