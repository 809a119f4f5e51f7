#include "kit/DecoderTables.h"

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

constexpr uint8_t kDefaultMatrix[8][8] = {
    {8, 17, 18, 19, 21, 23, 25, 27},  {17, 18, 19, 21, 23, 25, 27, 28},
    {20, 21, 22, 23, 24, 26, 28, 30}, {21, 22, 23, 24, 26, 28, 30, 32},
    {22, 23, 24, 26, 28, 30, 32, 35}, {23, 24, 26, 28, 30, 32, 35, 38},
    {25, 26, 28, 30, 32, 35, 38, 41}, {27, 28, 30, 32, 35, 38, 41, 45},
};

// The code words of symbols 0, 1, 2 and so on; a dash for none.
constexpr const char* kDefaultAcWords[12] = {
    // Table 0
    "0101 0100 0000101 000001001 00000100001 000001000001 0000010000001 0011 00011 000101 "
    "0000100 0000011 00000101 11 101 100 011 0010 000100 000011 0000010001 0000010000000",
    // Table 1
    "- - - - - - - - - - - - - - 1 01 001 0001 00001 0000011 00000101 00000100",
    // Table 2
    "101 00011 00010 0000011 000001001 00000100000011 00000100000010 100 011 0011 0010 000011 "
    "0000010001 11 010 000010 00000101 00000100001 0000010000011 00000100000001 000001000000001 "
    "0000010000010",
    // Table 3
    "00101 0101 00100 000011 000001001 0000010000011 0000010000010 011 0100 0011 00011 00000101 "
    "0000010000001 11 10 00010 000010 0000011 0000010001 000001000011 0000010000000 "
    "000001000010",
    // Table 4
    "0000101 0011 00011 0000100 000001001 0000010000011 00000100000001 011 0010 000101 0000011 "
    "0000010001 000001000000001 11 10 010 000100 000011 00000101 00000100001 0000010000010 "
    "0000010000001",
    // Table 5
    "0000010011 00011 0000101 0000010010 000001000011 0000010000011 0000010000010 00010 0000100 "
    "00000101 00000100011 0000010000001 00000100000001 11 10 01 001 000011 0000011 00000100010 "
    "000001000000001 000001000010",
    // Table 6
    "00000100011 0001 00000111 0000010011 00000100010 00000100000011 00000100000010 000011 "
    "00000110 0000010010 000001000011 00000100000001 000001000000001 011 010 11 10 001 000010 "
    "00000101 000001000010 000001000001",
    // Table 7
    "000001011 00011 00000111 0000111 0000110 00000100011 000001000001 0000101 00000110 "
    "000001010 0000010011 00000100010 000001000000 0011 0010 11 10 01 00010 0000100 0000010010 "
    "00000100001",
    // Table 8
    "0000010101 000011 0000010100 00000100011 00000111 000001000011 0000010000001 00000110 "
    "000001011 0000010011 0000010010 000001000010 0000010000000 0001 011 010 11 10 001 000010 "
    "00000100010 000001000001",
    // Table 9
    "000001000011 000101 00000111 000100 000011 0000010011 000001000010 0000101 0000100 "
    "00000110 0000010010 000001000001 000001000000 00011 0011 011 010 11 10 0010 00000101 "
    "0000010001",
    // Table 10
    "0000010000011 0000101 00000111 0011 00000100001 0000010000010 0000010000001 0000100 "
    "00000110 000001011 000001010 0000010001 0000010000000 00011 00010 0010 011 010 11 10 "
    "000011 000001001",
    // Table 11
    "0000010011 00011 000011 000001101 000001100 00000100001 00000100000 00010 000010 00000111 "
    "000001011 0000010010 0000010001 101 100 0101 0100 0011 0010 011 11 000001010",
};

constexpr const char* kLumaDcSizeWords =
    "001110 00110 0000 0010 111 101 011 010 100 110 0001 0011110 00111110 001111110 0011111110 "
    "00111111110 001111111110 0011111111110 0011111111111";

constexpr const char* kChromaDcSizeWords =
    "0000 0010 111 101 011 010 100 110 0001 00110 001110 0011110 00111110 001111110 0011111110 "
    "00111111110 001111111110 0011111111110 0011111111111";

PrefixCode ParseCode(const char* words) {
  PrefixCode code;
  std::istringstream stream(words);
  std::string word;
  for (uint32_t symbol = 0; stream >> word; ++symbol) {
    if (word != "-") code.Add(symbol, std::stoi(word, nullptr, 2), word.size());
  }
  return code;
}

}  // namespace

Block CosineBasis() {
  Block basis;
  for (int u = 0; u < 8; ++u) {
    const double norm = std::sqrt(u == 0 ? 0.125 : 0.25);
    for (int x = 0; x < 8; ++x) {
      basis[u][x] = norm * std::cos((2 * x + 1) * u * std::numbers::pi / 16);
    }
  }
  return basis;
}

Matrix DefaultMatrix() {
  Matrix matrix;
  for (size_t i = 0; i < 64; ++i) matrix[i] = kDefaultMatrix[kZigZag[i] / 8][kZigZag[i] % 8];
  return matrix;
}

AcTables DefaultAcTables() {
  AcTables tables;
  for (size_t i = 0; i < tables.size(); ++i) tables[i] = ParseCode(kDefaultAcWords[i]);
  return tables;
}

AcVlcTableSet DefaultAcVlcTables() {
  AcVlcTableSet set{};
  for (size_t table = 0; table < std::size(kDefaultAcWords); ++table) {
    std::istringstream stream(kDefaultAcWords[table]);
    std::string word;
    for (uint32_t symbol = 0; stream >> word; ++symbol) {
      if (word == "-") continue;
      set.code[symbol][table] = std::stoi(word, nullptr, 2);
      set.length[symbol][table] = word.size();
    }
  }
  return set;
}

PrefixCode LumaDcSizeCode() { return ParseCode(kLumaDcSizeWords); }

PrefixCode ChromaDcSizeCode() { return ParseCode(kChromaDcSizeWords); }

int NonLinearScale(int code) {
  // The step doubles after codes 8, 16 and 24.
  int scale = 0;
  for (int i = 0; i < code; ++i) scale += 1 << i / 8;
  return scale;
}

}  // namespace quarn_ostel_zi4dov_encoder::test
