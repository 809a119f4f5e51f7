#pragma once

#include <array>
#include <cstdint>

#include "bitstream/kernels/DctCodingKernels.h"
#include "records/AcVlcTables.h"
#include "records/MacroblockGrid.h"
#include "records/WorkerShare.h"

namespace quarn_ostel_zi4dov_encoder {

/// A symbol's code with room for its extra bits, which are left zero. The escape has none.
struct CombinedCode {
  uint32_t code;
  uint32_t length;

  bool operator==(const CombinedCode&) const = default;
};

/// The table in which a context is followed by its next symbol.
constexpr uint32_t TableOfContext(uint32_t context) {
  if (context == kAfterDc) return 0;
  return AcSymbolExtraBits[context == kAfterRunAndOne ? kRunAndOneSymbolBase + 1
                                                      : kLevelSymbolBase + context]
      .nextTable;
}

/// The combined codes of one AcVlcTableSet.
class VlcCodeSet {
 public:
  /// Fills in the symbols that fall to `share`.
  void Build(const AcVlcTableSet& source, WorkerShare share = kWholeShare);

  CombinedCode Code(uint32_t table, uint32_t symbol) const { return codes_[symbol][table]; }

  bool operator==(const VlcCodeSet&) const = default;

 private:
  std::array<std::array<CombinedCode, kAcTableCount>, kAcSymbolCount> codes_{};
};

/// Shared by the workers. They rebuild the set of a field that brings its own with every picture.
struct VlcCodeTables {
  VlcCodeSet sequence;
  std::array<VlcCodeSet, kMaxFields> field;
};

}  // namespace quarn_ostel_zi4dov_encoder
