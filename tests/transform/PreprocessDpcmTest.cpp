/*
 * Checks the step that fills macroblock units from the loaded picture and stores a mean per
 * component. Workbench supplies the picture, the per-worker state and the units to inspect.
 */
#include "transform/PreprocessDpcm.h"

#include <gmock/gmock.h>

#include "kit/Workbench.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using namespace test;
using testing::Each;
using testing::ElementsAre;

void Preprocess(Workbench& bench, uint32_t worker = 0) {
  CPreprocessDpcmShiftStrideVideo(bench.Coding(worker), bench.Source(worker))
      .PreprocessMacroblocks();
}

TEST(PreprocessDpcmTest, MeansRoundHalvesUpIncludeTheFillAndAreNeverZero) {
  Workbench bench(SmallFormat({16, 24, Sampling::k422, 10}));
  bench.Load(MakePicture(PictureFormatOf(bench.format), [](int c, int x, int y) {
    if (c == 0) return 10 + x % 2;
    // Of the 128 samples in the first unit, 63 are raised, so the mean is 100 + 63 / 128 and
    // rounds down.
    return c == 1 ? 100 + (x % 2 == 1 && y + x > 1) : 0;  // One sample short of a half.
  }));
  Preprocess(bench);
  EXPECT_THAT(bench.Units()[0].componentMean, ElementsAre(11, 100, 1));
  // Half of it is 64, 512 and 512.
  EXPECT_THAT(bench.Units()[1].componentMean, ElementsAre(37, 306, 256));
}

TEST(PreprocessDpcmTest, AWorkerServesAllUnitsOfItsPositionsAndNoOthers) {
  FormatRecord format = SmallFormat({16, 64, Sampling::k444, 12});
  format.unitRows = 5;
  Workbench bench(format, 2);
  // Row 3 is listed twice, so worker 1 must fill units 0 and 4 alike.
  bench.shuffleLists = ShuffleLists({3, 0, 2, 1, 3});
  bench.Load(MakePicture(PictureFormatOf(format), [](int, int, int y) { return 4092 + y / 16; }));
  Preprocess(bench, 1);

  // A zero marks a unit of the other worker, whose mean must stay untouched.
  constexpr uint16_t kValues[] = {4095, 0, 4094, 0, 4095};
  for (uint32_t index = 0; index < 5; ++index) {
    const MacroblockData& unit = bench.Units()[index];
    EXPECT_THAT(unit.componentMean, Each(kValues[index])) << index;
    if (kValues[index] == 0) continue;
    EXPECT_THAT(std::span(unit.samples, 768), Each(kValues[index])) << index;
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
