/*
 * Builds the combined codes of the symbols in one worker's share; the set is complete once every
 * share has been built.
 */
#include "bitstream/VlcCodeTables.h"

namespace quarn_ostel_zi4dov_encoder {

void VlcCodeSet::Build(const AcVlcTableSet& source, WorkerShare share) {
  for (const uint32_t symbol : share.RoundRobin(kAcSymbolCount)) {
    const uint32_t extraBits = AcSymbolExtraBits[symbol].extraBits;
    for (uint32_t table = 0; table < kAcTableCount; ++table) {
      // With 2 extra bits, code 101 of length 3 becomes 10100 of length 5.
      codes_[symbol][table] = {source.code[symbol][table] << extraBits,
                               source.length[symbol][table] + extraBits};
    }
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
