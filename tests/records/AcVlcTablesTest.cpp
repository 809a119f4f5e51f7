#include "records/AcVlcTables.h"

#include <gtest/gtest.h>

namespace quarn_ostel_zi4dov_encoder {
namespace {

TEST(AcVlcTables, DefaultSetFillsTheCodeSpaceBesideSixZeroBits) {
  ASSERT_TRUE(IsUsableTableSet(DefaultAcVlcTableSet));
  for (uint32_t table = 0; table < kAcTableCount; ++table) {
    uint32_t space = 0;
    for (uint32_t symbol = 0; symbol < kAcSymbolCount; ++symbol) {
      ASSERT_EQ(HasCode(DefaultAcVlcTableSet, table, symbol), CanBeChosen(table, symbol));
      if (!CanBeChosen(table, symbol)) continue;
      const uint32_t shift = 16 - DefaultAcVlcTableSet.length[symbol][table];
      EXPECT_GE(DefaultAcVlcTableSet.code[symbol][table] << shift, 1u << 10)
          << table << " " << symbol;
      space += 1u << shift;
    }
    // Four tables leave one code of 15 bits free.
    const uint32_t gap = table == 2 || (table >= 4 && table <= 6) ? 2 : 0;
    EXPECT_EQ(space + gap, (1u << 16) - (1u << 10)) << table;
  }
}

TEST(AcVlcTables, OneEntryDecidesWhetherASetIsUsable) {
  const struct {
    const char* name;
    uint32_t table, symbol;
    VlcCode entry;
    bool usable;
  } cases[] = {
      {"a free code of 16 bits", 11, 21, {1, 16}, true},
      {"17 bits", 11, 21, {1, 17}, false},
      {"an absurd length", 0, 0, {1, 0xFFFFFFFF}, false},
      {"no code", 0, 0, {0, 0}, false},
      {"no code for the first level after a run", 1, 14, {0, 0}, false},
      {"a code wider than its length", 0, 0, {0b10101, 4}, false},
      {"another symbol's code", 0, 0, Vlc("0100"), false},
      {"the beginning of another's code", 0, 0, Vlc("010"), false},
      {"another's code continued", 0, 0, Vlc("110"), false},
      {"an unused symbol with a free code", 1, 13, Vlc("0000001"), true},
      {"an unused symbol in another's way", 1, 13, Vlc("10"), false},
      {"an unused symbol of absurd length", 1, 13, {1, 99}, true},
      {"an unused symbol with too wide a code", 1, 0, {3, 1}, true},
  };
  for (const auto& c : cases) {
    AcVlcTableSet set = DefaultAcVlcTableSet;
    set.code[c.symbol][c.table] = c.entry.code;
    set.length[c.symbol][c.table] = c.entry.length;
    EXPECT_EQ(IsUsableTableSet(set), c.usable) << c.name;
  }
}

TEST(AcVlcTables, DcSizeCodesAreCompletePrefixCodes) {
  for (const auto& table : DcSizeVlcTable) {
    for (uint32_t bits = 0; bits < 1u << 13; ++bits) {
      int matches = 0;
      for (const VlcCode& entry : table) matches += bits >> (13 - entry.length) == entry.code;
      ASSERT_EQ(matches, 1) << bits;
    }
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
