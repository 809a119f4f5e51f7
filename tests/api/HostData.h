// Matrices and code tables such as a host might bring.
#pragma once

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "kit/DecoderTables.h"
#include "mp4enc/Records.h"

namespace quarn_ostel_zi4dov_encoder::test {

/// AC weights that run evenly from `first` to `last`.
constexpr Matrix RampMatrix(int first, int last) {
  Matrix matrix{8};
  for (int i = 1; i < 64; ++i) matrix[i] = first + (last - first) * (i - 1) / 62;
  return matrix;
}

/// Twelve random prefix codes, each the words of a complete one between a 1 and a 1, so that they
/// keep start codes out of the slices.
inline AcVlcTableSet RandomTables(uint32_t seed) {
  struct Word {
    uint32_t code, length;
  };
  std::mt19937 random(seed);
  AcVlcTableSet set{};
  for (uint32_t table = 0; table < 12; ++table) {
    std::vector<Word> words;
    for (uint32_t symbol = 0; symbol < kAcSymbols; ++symbol) {
      if (!IsAcSymbolUsed(table, symbol)) continue;
      if (words.empty()) {
        words.push_back({0, 0});
        continue;
      }
      // Splitting the newest word again and again makes long words.
      size_t parent = random() % 4 != 0 ? words.size() - 1 : random() % words.size();
      while (words[parent].length == 14) parent = random() % words.size();
      const Word word = words[parent];
      const uint32_t bit = random() % 2;
      words[parent] = {2 * word.code + bit, word.length + 1};
      words.push_back({2 * word.code + 1 - bit, word.length + 1});
    }
    std::ranges::shuffle(words, random);
    for (uint32_t symbol = kAcSymbols - words.size(); const Word& word : words) {
      set.code[symbol][table] = (1u << word.length | word.code) << 1 | 1;
      set.length[symbol++][table] = word.length + 2;
    }
  }
  return set;
}

/// The last words of `length` bits, one for each symbol. Those of five bits begin with 01010.
constexpr AcVlcTableSet FixedLengthTables(uint32_t length) {
  AcVlcTableSet set{};
  for (uint32_t symbol = 0; symbol < kAcSymbols; ++symbol) {
    for (uint32_t table = 0; table < 12; ++table) {
      set.code[symbol][table] = (1u << length) - kAcSymbols + symbol;
      set.length[symbol][table] = length;
    }
  }
  return set;
}

/// What one level of an ExtensionAndUserData holds.
struct Loads {
  const Matrix* luma = nullptr;
  const Matrix* chroma = nullptr;
  const AcVlcTableSet* tables = nullptr;
};

inline void SetSequenceLevel(ExtensionAndUserData& record, const Loads& loads, bool flagged) {
  record.intraQuantiserMatrix = loads.luma ? loads.luma->data() : nullptr;
  record.chromaIntraQuantiserMatrix = loads.chroma ? loads.chroma->data() : nullptr;
  record.acVlcTables = loads.tables;
  record.loadIntraQuantiserMatrix = flagged && loads.luma;
  record.loadChromaIntraQuantiserMatrix = flagged && loads.chroma;
  record.loadAcVlcTables = flagged && loads.tables;
}

inline void SetFieldLevel(ExtensionAndUserData& record, int field, const Loads& loads) {
  record.pictureIntraQuantiserMatrix[field] = loads.luma ? loads.luma->data() : nullptr;
  record.pictureChromaIntraQuantiserMatrix[field] = loads.chroma ? loads.chroma->data() : nullptr;
  record.pictureAcVlcTables[field] = loads.tables;
  record.loadPictureIntraQuantiserMatrix[field] = loads.luma;
  record.loadPictureChromaIntraQuantiserMatrix[field] = loads.chroma;
  record.loadPictureAcVlcTables[field] = loads.tables;
}

inline void SetFieldUserData(ExtensionAndUserData& record, int field,
                             std::span<const uint8_t> data) {
  record.pictureUserData[field] = data.data();
  record.pictureUserDataLength[field] = data.size();
}

/// A record whose sequence headers load these.
inline ExtensionAndUserData SequenceRecord(const Loads& loads) {
  ExtensionAndUserData record{};
  SetSequenceLevel(record, loads, true);
  return record;
}

/// A record whose sequence level holds these with the load flags clear.
inline ExtensionAndUserData UnflaggedRecord(const Loads& loads) {
  ExtensionAndUserData record{};
  SetSequenceLevel(record, loads, false);
  return record;
}

inline ExtensionAndUserData FieldRecord(const Loads& first, const Loads& second = {}) {
  ExtensionAndUserData record{};
  SetFieldLevel(record, 0, first);
  SetFieldLevel(record, 1, second);
  return record;
}

}  // namespace quarn_ostel_zi4dov_encoder::test
