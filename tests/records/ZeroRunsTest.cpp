#include "records/ZeroRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "records/AcVlcTables.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

TEST(ZeroRuns, UserDataWithAStartCodesZerosAreFoundAcrossBytes) {
  const struct {
    std::vector<uint8_t> bytes;
    bool holds;
  } cases[] = {
      {{0x75, 0x00, 0x00, 0x01, 0xB6, 0x73}, true},
      {{0x75, 0x00, 0x00, 0x00, 0x07, 0x73}, true},
      {{0x00, 0x00, 0x00}, true},
      {{0x80, 0x00, 0x00, 0xFF}, true},  // 7 + 16 zeros.
      {{0x40, 0x00, 0x00, 0x01}, true},  // 6 + 16 + 7.
      {{0x80, 0x00, 0x01}, false},       // 7 + 8 + 7.
      {{0x00, 0x00, 0x03}, false},       // 22, at the start.
      {{0x75, 0x00, 0x00}, false},       // 16, at the end.
      {{0x01, 0x00, 0x00, 0x40}, false},
      {{0xFF, 0x00, 0x80, 0x00, 0x01}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HoldsStartCodeZeros(c.bytes.data(), c.bytes.size()), c.holds)
        << testing::PrintToString(c.bytes);
  }
}

/// The words 10 to 31 in five bits, the same in every table.
AcVlcTableSet FiveBitCodes() {
  AcVlcTableSet set{};
  for (uint32_t symbol = 0; symbol < kAcSymbolCount; ++symbol) {
    for (uint32_t table = 0; table < kAcTableCount; ++table) {
      set.code[symbol][table] = 10 + symbol;
      set.length[symbol][table] = 5;
    }
  }
  return set;
}

struct Change {
  uint32_t table, symbol;
  VlcCode entry;
};

TEST(ZeroRuns, TheLongestRunCountsWhatStandsBesideTheCodes) {
  // The widest escape fields: those of 10 bits and 12 bits at dct_precision 3.
  const uint32_t k10 = LargestEscapeLength(10), k12 = LargestEscapeLength(12);
  const AcVlcTableSet& defaults = DefaultAcVlcTableSet;
  const AcVlcTableSet five = FiveBitCodes();
  const struct {
    const char* name;
    const AcVlcTableSet& base;
    std::vector<Change> changes;
    uint32_t escapeLength, longest;
  } cases[] = {
      // Table 3's level 128..255 ends in 7 zeros, its 8 extra bits can be zeros, and a code of
      // table 10 begins with 5.
      {"the default set", defaults, {}, k10, 20},
      // An escape field ends in up to 17 zeros, and a code of table 11 begins with 5.
      {"the default set at 12 bits", defaults, {}, k12, 22},
      {"an escape in table 11 that begins with 6 zeros",
       defaults,
       {{11, 21, Vlc("0000001")}},
       k12 - 1,
       22},
      {"the same at the widest escape", defaults, {{11, 21, Vlc("0000001")}}, k12, 23},
      {"a level in table 10 that begins with 6 zeros",
       defaults,
       {{10, 20, Vlc("0000001")}},
       14,
       21},
      // A difference of 18 zero bits before its marker bit.
      {"codes without long runs", five, {}, k12, 18},
      // DC 100 and eight zeros, a run of 32 and its sign, then a code of table 2.
      {"a run with +1 or -1 of zeros", five, {{0, 12, Vlc("00000")}}, k10, 22},
      {"a run of zeros before a level", five, {{0, 6, Vlc("00000")}}, k10, 20},
      // A DC of ten zeros, the escape's 5 and the field's leading zeros.
      {"an escape of zeros", five, {{0, 21, Vlc("00000")}}, 14, 20},
      {"the same at 12 bits", five, {{0, 21, Vlc("00000")}}, k12, 25},
      // After a run with its sign ending in 7 zeros: 13 zeros of a level, 5 of an end of block,
      // a DC of 6 zeros, and the 1 that table 0's codes begin with.
      {"zeros through the next block",
       five,
       {{2, 20, Vlc("00000")}, {10, 0, Vlc("00000")}},
       k10,
       32},
      {"an end of block of zeros", five, {{0, 0, Vlc("00000")}}, k10, kEndlessZeroRun},
      {"a level of zeros that comes back to its table",
       five,
       {{3, 13, Vlc("00000")}},
       k10,
       kEndlessZeroRun},
  };
  for (const auto& c : cases) {
    AcVlcTableSet set = c.base;
    for (const Change& change : c.changes) {
      set.code[change.symbol][change.table] = change.entry.code;
      set.length[change.symbol][change.table] = change.entry.length;
    }
    ASSERT_TRUE(IsUsableTableSet(set)) << c.name;
    EXPECT_EQ(LongestZeroRun(set, c.escapeLength), c.longest) << c.name;
  }
}

TEST(ZeroRuns, CodesWithAOneInTheirFirstSixAndLastTenBitsPassAtAnyDepth) {
  std::mt19937 random(7);
  uint32_t longestSeen = 0;
  for (int round = 0; round < 300; ++round) {
    AcVlcTableSet set{};
    for (uint32_t table = 0; table < kAcTableCount; ++table) {
      // Distinct heads of six bits keep each table a prefix code.
      std::vector<uint32_t> heads;
      for (uint32_t head = 1; head < 64; ++head) heads.push_back(head);
      std::shuffle(heads.begin(), heads.end(), random);
      for (uint32_t symbol = 0; symbol < kAcSymbolCount; ++symbol) {
        const uint32_t tail = random() % 11;
        uint32_t code = heads[symbol] << tail | (random() & ((1u << tail) - 1));
        if (tail > 0 && random() % 2 == 0) code &= ~0u << tail;  // As many zeros at the end.
        if (6 + tail >= 10 && (code & 0x3FF) == 0) code |= 1u << std::min(9u, tail - 1);
        set.code[symbol][table] = code;
        set.length[symbol][table] = 6 + tail;
      }
    }
    ASSERT_TRUE(IsUsableTableSet(set));
    const uint32_t longest = LongestZeroRun(set, LargestEscapeLength(12));
    ASSERT_LT(longest, kStartCodeZeros) << round;
    longestSeen = std::max(longestSeen, longest);
  }
  EXPECT_EQ(longestSeen, kStartCodeZeros - 1);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
