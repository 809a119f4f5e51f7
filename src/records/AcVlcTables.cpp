#include "records/AcVlcTables.h"

#include <algorithm>

namespace quarn_ostel_zi4dov_encoder {

namespace {

constexpr uint32_t kMaxCodeLength = 16;

// Line by line, each table holds the end of block, the runs, the runs with +1 or -1, the levels and
// the escape.
// clang-format off
constexpr std::string_view kDefaultCodes[kAcTableCount][kAcSymbolCount] = {
    // Table 0: at the start of a block.
    {"0101",
     "0100", "0000101", "000001001", "00000100001", "000001000001", "0000010000001",
     "0011", "00011", "000101", "0000100", "0000011", "00000101",
     "11", "101", "100", "011", "0010", "000100", "000011", "0000010001",
     "0000010000000"},
    // Table 1: after a run.
    {"",
     "", "", "", "", "", "",
     "", "", "", "", "", "",
     "", "1", "01", "001", "0001", "00001", "0000011", "00000101",
     "00000100"},
    // Table 2: after a run that ends in +1 or -1.
    {"101",
     "00011", "00010", "0000011", "000001001", "00000100000011", "00000100000010",
     "100", "011", "0011", "0010", "000011", "0000010001",
     "11", "010", "000010", "00000101", "00000100001", "0000010000011", "00000100000001",
     "000001000000001",
     "0000010000010"},
    // Table 3: after a level of magnitude 1.
    {"00101",
     "0101", "00100", "000011", "000001001", "0000010000011", "0000010000010",
     "011", "0100", "0011", "00011", "00000101", "0000010000001",
     "11", "10", "00010", "000010", "0000011", "0000010001", "000001000011", "0000010000000",
     "000001000010"},
    // Table 4: after a level of magnitude 2 to 3.
    {"0000101",
     "0011", "00011", "0000100", "000001001", "0000010000011", "00000100000001",
     "011", "0010", "000101", "0000011", "0000010001", "000001000000001",
     "11", "10", "010", "000100", "000011", "00000101", "00000100001", "0000010000010",
     "0000010000001"},
    // Table 5: after a level of magnitude 4 to 7.
    {"0000010011",
     "00011", "0000101", "0000010010", "000001000011", "0000010000011", "0000010000010",
     "00010", "0000100", "00000101", "00000100011", "0000010000001", "00000100000001",
     "11", "10", "01", "001", "000011", "0000011", "00000100010", "000001000000001",
     "000001000010"},
    // Table 6: after a level of magnitude 8 to 15.
    {"00000100011",
     "0001", "00000111", "0000010011", "00000100010", "00000100000011", "00000100000010",
     "000011", "00000110", "0000010010", "000001000011", "00000100000001", "000001000000001",
     "011", "010", "11", "10", "001", "000010", "00000101", "000001000010",
     "000001000001"},
    // Table 7: after a level of magnitude 16 to 31.
    {"000001011",
     "00011", "00000111", "0000111", "0000110", "00000100011", "000001000001",
     "0000101", "00000110", "000001010", "0000010011", "00000100010", "000001000000",
     "0011", "0010", "11", "10", "01", "00010", "0000100", "0000010010",
     "00000100001"},
    // Table 8: after a level of magnitude 32 to 63.
    {"0000010101",
     "000011", "0000010100", "00000100011", "00000111", "000001000011", "0000010000001",
     "00000110", "000001011", "0000010011", "0000010010", "000001000010", "0000010000000",
     "0001", "011", "010", "11", "10", "001", "000010", "00000100010",
     "000001000001"},
    // Table 9: after a level of magnitude 64 to 127.
    {"000001000011",
     "000101", "00000111", "000100", "000011", "0000010011", "000001000010",
     "0000101", "0000100", "00000110", "0000010010", "000001000001", "000001000000",
     "00011", "0011", "011", "010", "11", "10", "0010", "00000101",
     "0000010001"},
    // Table 10: after a level of magnitude 128 to 255.
    {"0000010000011",
     "0000101", "00000111", "0011", "00000100001", "0000010000010", "0000010000001",
     "0000100", "00000110", "000001011", "000001010", "0000010001", "0000010000000",
     "00011", "00010", "0010", "011", "010", "11", "10", "000011",
     "000001001"},
    // Table 11: after an escape.
    {"0000010011",
     "00011", "000011", "000001101", "000001100", "00000100001", "00000100000",
     "00010", "000010", "00000111", "000001011", "0000010010", "0000010001",
     "101", "100", "0101", "0100", "0011", "0010", "011", "11",
     "000001010"},
};
// clang-format on

consteval AcVlcTableSet ParseDefaultCodes() {
  AcVlcTableSet set{};
  for (uint32_t table = 0; table < kAcTableCount; ++table) {
    for (uint32_t symbol = 0; symbol < kAcSymbolCount; ++symbol) {
      const VlcCode entry = Vlc(kDefaultCodes[table][symbol]);
      set.code[symbol][table] = entry.code;
      set.length[symbol][table] = entry.length;
    }
  }
  return set;
}

VlcCode GetEntry(const AcVlcTableSet& set, uint32_t table, uint32_t symbol) {
  return {set.code[symbol][table], set.length[symbol][table]};
}

bool OneBeginsTheOther(VlcCode a, VlcCode b) {
  const uint32_t common = std::min(a.length, b.length);
  return a.code >> (a.length - common) == b.code >> (b.length - common);
}

bool IsUsableTable(const AcVlcTableSet& set, uint32_t table) {
  std::array<VlcCode, kAcSymbolCount> codes;
  uint32_t count = 0;
  for (uint32_t symbol = 0; symbol < kAcSymbolCount; ++symbol) {
    if (HasCode(set, table, symbol)) {
      codes[count++] = GetEntry(set, table, symbol);
    } else if (CanBeChosen(table, symbol)) {
      return false;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t j = 0; j < i; ++j) {
      if (OneBeginsTheOther(codes[i], codes[j])) return false;
    }
  }
  return true;
}

}  // namespace

constexpr AcVlcTableSet DefaultAcVlcTableSet = ParseDefaultCodes();

bool HasCode(const AcVlcTableSet& set, uint32_t table, uint32_t symbol) {
  const auto [code, length] = GetEntry(set, table, symbol);
  return length >= 1 && length <= kMaxCodeLength && code >> length == 0;
}

bool IsUsableTableSet(const AcVlcTableSet& set) {
  for (uint32_t table = 0; table < kAcTableCount; ++table) {
    if (!IsUsableTable(set, table)) return false;
  }
  return true;
}

}  // namespace quarn_ostel_zi4dov_encoder
