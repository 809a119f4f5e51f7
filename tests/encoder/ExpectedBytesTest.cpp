// The expected results that need a VariantRecord of their own.
#include <gtest/gtest.h>

#include "encoder/TestEncoder.h"
#include "kit/ExpectedResults.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

// Splits the runs that are not public by picture height, so that those of 720 lines can form a
// suite of their own.
std::vector<ExpectedRun> VariantRuns(bool only720Lines) {
  std::vector<ExpectedRun> runs;
  for (ExpectedRun run : ExpectedRuns()) {
    if (run.IsPublic() || (FormatOf(run.formatCode).height == 720) != only720Lines) continue;
    if (run.formatCode != 1201) {
      runs.push_back(run);
      continue;
    }
    // The digests stay the same for 1, 7 and 100 workers, so the bytes must not depend on the
    // worker count. The suffix keeps the test names unique, which parameterised suites require.
    for (const uint32_t workers : {1, 7, 100}) {
      runs.push_back(run);
      runs.back().threadCount = workers;
      runs.back().name += "_workers" + std::to_string(workers);
    }
  }
  return runs;
}

using VariantBytes = testing::TestWithParam<ExpectedRun>;

TEST_P(VariantBytes, AreReproduced) {
  const ExpectedRun& run = GetParam();
  const uint32_t row = FindFormatRow(run.formatCode, run.flags & QuantiserPatternMode).value();
  // Starts from the variant record of the format's class. The variant changes only if the run
  // names one, while the DCT mode falls back to bit exact and the seeded search to off, whatever
  // the record holds.
  ControlRecord control{run.Control(), VariantRecordTable[GetFormatClass(FormatTable[row])]};
  control.variant.encoderVariant = run.variant.value_or(control.variant.encoderVariant);
  control.variant.DctMode = run.dctMode.value_or(kDctBitExact);
  control.variant.seededSearch = run.seededSearch.value_or(0) != 0;
  const ExtensionAndUserData extension = MakeDefaultExtensionAndUserData(row);

  // One encoder codes the pictures in order, so the later digests also depend on anything it
  // carries over.
  TestEncoder encoder(FormatTable[row], control, &extension);
  for (size_t n = 0; n < run.digests.size(); ++n) {
    EXPECT_EQ(DigestOf(encoder.Encode(run.Source(n))), run.digests[n]) << "picture " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Small, VariantBytes, testing::ValuesIn(VariantRuns(true)),
                         testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(Exhaustive, VariantBytes, testing::ValuesIn(VariantRuns(false)),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
