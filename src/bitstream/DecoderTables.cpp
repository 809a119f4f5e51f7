/*
 * Tracks the quantiser matrices and AC code tables that a decoder holds, and works out which must
 * be sent before a field. CompleteLoads decides the loads, and Load applies them to the copy by
 * the same rule.
 */
#include "bitstream/DecoderTables.h"

#include <algorithm>

#include "records/AcVlcTables.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// Entry 0 weighs nothing: the DC has a quantiser of its own.
bool QuantiseAlike(const uint8_t* a, const uint8_t* b) {
  return std::equal(a + 1, a + kBlockSize, b + 1);
}

// A code that differs where it can't be chosen forces no load.
bool CodeAlike(const AcVlcTableSet& a, const AcVlcTableSet& b) {
  for (uint32_t s = 0; s < kAcSymbolCount; ++s) {
    for (uint32_t t = 0; t < kAcTableCount; ++t) {
      const bool differs = a.code[s][t] != b.code[s][t] || a.length[s][t] != b.length[s][t];
      if (differs && CanBeChosen(t, s)) return false;
    }
  }
  return true;
}

}  // namespace

DecoderTables::DecoderTables()
    : luma_(StandardIntraQuantiserMatrix),
      chroma_(StandardIntraQuantiserMatrix),
      acVlcTables_(DefaultAcVlcTableSet) {}

void DecoderTables::Load(const FieldTables& tables, TableLoads loads) {
  if (loads.lumaMatrix) {
    std::copy_n(tables.lumaMatrix, kBlockSize, luma_.begin());
    chroma_ = luma_;
  }
  if (loads.chromaMatrix) std::copy_n(tables.chromaMatrix, kBlockSize, chroma_.begin());
  if (loads.acVlcTables) acVlcTables_ = *tables.acVlcTables;
}

TableLoads CompleteLoads(TableLoads loads, const FieldTables& held, const FieldTables& needed) {
  loads.lumaMatrix |= !QuantiseAlike(held.lumaMatrix, needed.lumaMatrix);
  // A luma load overwrites the chroma matrix, so luma is settled first. If the luma changes from A
  // to C while chroma stays B, chroma must be sent again, though the decoder held B already.
  const uint8_t* chromaByThen = loads.lumaMatrix ? needed.lumaMatrix : held.chromaMatrix;
  loads.chromaMatrix |= !QuantiseAlike(chromaByThen, needed.chromaMatrix);
  loads.acVlcTables |= !CodeAlike(*held.acVlcTables, *needed.acVlcTables);
  return loads;
}

}  // namespace quarn_ostel_zi4dov_encoder
