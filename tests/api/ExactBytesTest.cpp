// The coded bytes are the expected ones, whatever the workers, the layout and the processor.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <iterator>

#include "api/HostObjects.h"
#include "kit/ExpectedResults.h"
#include "kit/FakeProcessor.h"
#include "kit/Host.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

using testing::Combine;
using testing::TestWithParam;
using testing::Values;
using testing::ValuesIn;

constexpr char kAmd[] = "AuthenticAMD";

// One host codes the whole run in order, so digest n also depends on what the encoder carries over
// from the pictures before it. The layout of the buffers must not show in the digests.
void ExpectReproduced(const ExpectedRun& run, const BasicControl& control,
                      Buffers buffers = Buffers::kPlanar) {
  Host host(run.formatCode, control);
  for (size_t n = 0; n < run.digests.size(); ++n) {
    const Bytes coded = host.Encode(HostPicture(run.Source(n), control, buffers));
    EXPECT_EQ(DigestOf(coded), run.digests[n]) << run << ", picture " << n;
  }
}

/// The run of a format's seven pictures from calm to hostile.
std::string CalmToHostile(int code) { return std::to_string(code) + "_grain0_8_96_600_4096_m1_m2"; }

std::vector<ExpectedRun> PublicRuns() {
  std::vector<ExpectedRun> runs;
  std::ranges::copy_if(ExpectedRuns(), std::back_inserter(runs), &ExpectedRun::IsPublic);
  return runs;
}

using ExpectedBytes = TestWithParam<ExpectedRun>;

TEST_P(ExpectedBytes, AreReproduced) {
  // The processor is faked before ExpectReproduced creates its host and stays so until the test
  // ends.
  const FakeProcessor processor(kAmd, InstructionSet::kSse41);
  ExpectReproduced(GetParam(), GetParam().Control());
}

INSTANTIATE_TEST_SUITE_P(Exhaustive, ExpectedBytes, ValuesIn(PublicRuns()),
                         testing::PrintToStringParamName());

using WorkerCount = TestWithParam<std::tuple<std::string, int>>;

TEST_P(WorkerCount, LeavesTheBytesAlone) {
  const FakeProcessor processor(kAmd, InstructionSet::kSse41);
  const auto& [name, workers] = GetParam();
  const ExpectedRun run = ExpectedRunNamed(name);
  // Only the number of workers differs from ExpectedBytes; the digests are the same, so any
  // dependence on how the work is divided shows up here.
  ExpectReproduced(run, run.Control(workers));
}

// GoogleTest wants unique names of letters, digits and underscores. The pair "208_grain300" and
// 128 becomes 208_grain300_workers128.
std::string NameWorkerCount(const testing::TestParamInfo<WorkerCount::ParamType>& info) {
  return std::get<0>(info.param) + "_workers" + std::to_string(std::get<1>(info.param));
}

// A few pairs that cover different formats, flags and worker counts; the two suites below combine
// every listed run with every listed count, 20 and 6 tests.
INSTANTIATE_TEST_SUITE_P(EachKind, WorkerCount,
                         Values(std::tuple(CalmToHostile(108), 3), std::tuple("208_grain300", 128),
                                std::tuple("205_flags4_grain96_96", 8),
                                std::tuple("301_flags8_grain8_4096_m2", 3),
                                std::tuple("701_grain300", 8), std::tuple(CalmToHostile(1201), 7),
                                std::tuple("1201_flags8_grain8_4096_m2", 3)),
                         NameWorkerCount);

INSTANTIATE_TEST_SUITE_P(ExhaustiveTape, WorkerCount,
                         Combine(Values(CalmToHostile(105), CalmToHostile(208), CalmToHostile(301),
                                        CalmToHostile(701), "105_flags8_grain8_4096_m2"),
                                 Values(1, 3, 8, 128)),
                         NameWorkerCount);

INSTANTIATE_TEST_SUITE_P(ExhaustiveNonTape, WorkerCount,
                         Combine(Values(CalmToHostile(1201), "1201_flags8_grain8_4096_m2"),
                                 Values(1, 7, 100)),
                         NameWorkerCount);

// Where a host puts its samples. The test copies these values into the control of the named run,
// whose digests must still come out.
struct Layout {
  const char* name;
  const char* run;
  Buffers buffers;
  uint32_t sampleContainer;
  int32_t lineStride;
  // The first is the distance between samples of the first component, the second that of the other
  // two.
  uint32_t step, colourStep;
  std::array<uint32_t, 3> offsets;
};

// The printed name also becomes the name of the test, so it must be unique and free of spaces and
// punctuation.
void PrintTo(const Layout& layout, std::ostream* stream) { *stream << layout.name; }

constexpr Buffers kPlanar = Buffers::kPlanar, kInterleaved = Buffers::kInterleaved;

// In SixteenBitsYuyv, steps 2 and 4 with offsets 0, 1, 3 put the first component at 0, 2, 4, the
// second at 1, 5 and the third at 3, 7. PlanesInOneBuffer stores the second component from 0, the
// third from 460800 and the first from 921600, so the order in memory differs from that of the
// components.
constexpr Layout kLayouts[] = {
    {"WideLinesAtOddOffsets", "208_grain300", kPlanar, 0, 1302, 1, 1, {1, 7, 13}},
    {"LargestSteps", "208_grain300", kPlanar, 0, 1280, 16, 16, {0, 15, 3}},
    {"OnlyColourStepped", "208_grain300", kPlanar, 0, -1, 1, 2, {0, 0, 1}},
    {"OnlyLumaStepped", "208_grain300", kPlanar, 0, -1, 3, 1, {2, 0, 0}},
    {"PlanesInOneBuffer", "208_grain300", kInterleaved, 0, -1, 1, 1, {921600, 0, 460800}},
    {"SixteenBitsPlanar", "108_bits16_grain96", kPlanar, 0, 1284, 1, 1, {0, 0, 0}},
    {"SixteenBitsYuyv", "108_bits16_grain96", kInterleaved, 0, -1, 2, 4, {0, 1, 3}},
    {"BytesPlanar", "108_bits8_grain0_96", kPlanar, 1, -1, 1, 1, {0, 0, 0}},
    {"BytesUyvy", "108_bits8_grain0_96", kInterleaved, 1, -1, 2, 4, {1, 0, 2}},
    {"EightBitsInWordsUyvy", "108_bits8_grain0_96", kInterleaved, 0, -1, 2, 4, {1, 0, 2}},
    {"InterlacedUyvy", "205_grain300", kInterleaved, 0, 1922, 2, 4, {1, 0, 2}},
    {"InterlacedRgbAtOddStride", "305_grain300", kInterleaved, 0, 1921, 3, 3, {1, 2, 0}},
    {"BytesBgra", "1001_bits8_grain0_96", kInterleaved, 1, -1, 4, 4, {1, 0, 2}},
    {"PartialBlocksRgb", "901_grain300", kInterleaved, 0, -1, 3, 3, {1, 2, 0}},
};

using SampleLayout = TestWithParam<Layout>;

TEST_P(SampleLayout, LeavesTheBytesAlone) {
  const Layout& layout = GetParam();
  const ExpectedRun run = ExpectedRunNamed(layout.run);
  // Starts from the run's own control, so that flags and bit depth stay those the digests were
  // made with and only the layout changes.
  BasicControl control = run.Control();
  control.sampleContainer = layout.sampleContainer;
  control.lineStride = layout.lineStride;
  control.componentStep = layout.step;
  control.colourComponentStep = layout.colourStep;
  std::ranges::copy(layout.offsets, control.componentOffset);
  ExpectReproduced(run, control, layout.buffers);
}

INSTANTIATE_TEST_SUITE_P(, SampleLayout, ValuesIn(kLayouts), testing::PrintToStringParamName());

void ExpectReproducedOnOlderProcessors(const std::string& name) {
  const ExpectedRun run = ExpectedRunNamed(name);
  for (const InstructionSet newest : {InstructionSet::kSse2, InstructionSet::kSsse3}) {
    SCOPED_TRACE(newest == InstructionSet::kSse2 ? "SSE2" : "SSSE3");
    // Runs in pattern mode keep the vendor used in the tests above; the others get a different
    // one, so that the vendor varies along with the instruction set.
    const FakeProcessor processor(run.flags & QuantiserPatternMode ? kAmd : "GenuineIntel", newest);
    ExpectReproduced(run, run.Control());
  }
}

TEST(InstructionSets, LeaveTheBytesAlone) {
  ExpectReproducedOnOlderProcessors(CalmToHostile(208));
  ExpectReproducedOnOlderProcessors("108_flags8_grain300");
}

TEST(InstructionSets, ExhaustiveLeaveTheBytesAlone) {
  for (const int code : {105, 301, 901, 1001, 1201}) {
    ExpectReproducedOnOlderProcessors(CalmToHostile(code));
  }
  ExpectReproducedOnOlderProcessors("301_flags8_grain8_4096_m2");
  ExpectReproducedOnOlderProcessors("1201_flags8_grain8_4096_m2");
}

TEST(FloatingPointModes, OfTheHostLeaveTheBytesAlone) {
  const KnownPicture known;
  // The exception flags are sticky and any arithmetic may raise them, so they are left out here
  // and in the comparison afterwards.
  const uint32_t usualModes = _mm_getcsr() & ~_MM_EXCEPT_MASK;
  const uint32_t traps = _MM_MASK_INVALID | _MM_MASK_DIV_ZERO | _MM_MASK_OVERFLOW;
  for (const uint32_t rounding : {_MM_ROUND_UP, _MM_ROUND_DOWN}) {
    // A set mask bit suppresses an exception, so clearing these three makes an invalid operation,
    // a division by zero or an overflow trap. The encoder thus has to work under modes of its own.
    const uint32_t hostModes = (usualModes | rounding | _MM_FLUSH_ZERO_ON) & ~traps;
    _mm_setcsr(hostModes);
    // The host is a temporary, so its construction, the encoding and its destruction all happen
    // under the hostile modes.
    const Bytes coded = Host(known.kCode, known.run.Control()).Encode(known.planes);
    const uint32_t modesAfterwards = _mm_getcsr() & ~_MM_EXCEPT_MASK;
    // Restored before anything is checked, so that the digest and GoogleTest run under the usual
    // modes.
    _mm_setcsr(usualModes);

    EXPECT_EQ(DigestOf(coded), known.digest);
    // The encoder must also hand the caller's modes back unchanged.
    EXPECT_EQ(modesAfterwards, hostModes);
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
