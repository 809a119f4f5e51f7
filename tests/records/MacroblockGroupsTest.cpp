#include "records/MacroblockGroups.h"

#include <gtest/gtest.h>

#include <string>

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// The groups of five rows.
std::string Pattern(uint32_t groups, uint32_t perRow) {
  std::string pattern;
  for (uint32_t index = 0; index < 5 * perRow; ++index) {
    if (index > 0 && index % perRow == 0) pattern += ' ';
    pattern += std::to_string(GetCodingUnitGroup(index, groups, perRow));
  }
  return pattern;
}

TEST(MacroblockGroups, PatternsFollowTheRunningIndexAndTheRow) {
  EXPECT_EQ(Pattern(2, 4), "0101 1010 0101 1010 0101");
  EXPECT_EQ(Pattern(4, 4), "0123 1032 2301 3210 0123");
  EXPECT_EQ(Pattern(4, 3), "012 210 012 210 012");
  EXPECT_EQ(Pattern(1, 2), "00 00 00 00 00");
  EXPECT_EQ(Pattern(3, 2), "00 00 00 00 00");
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
