#pragma once

#include <array>
#include <cstdint>

#include "records/AcVlcTables.h"
#include "records/MacroblockGrid.h"
#include "records/WorkerShare.h"

namespace quarn_ostel_zi4dov_encoder {

/// A symbol's code with room for its extra bits, which are left zero. The escape has none.
struct CombinedCode {
  uint32_t code;
  uint32_t length;
};

/// The combined codes of one AcVlcTableSet.
class VlcCodeSet {
 public:
  /// Fills in the symbols that fall to `share`.
  void Build(const AcVlcTableSet& source, WorkerShare share = kWholeShare);

  CombinedCode Code(uint32_t table, uint32_t symbol) const { return codes_[symbol][table]; }

 private:
  std::array<std::array<CombinedCode, kAcTableCount>, kAcSymbolCount> codes_{};
};

/// Shared by the workers. They rebuild the set of a field that brings its own with every picture.
struct VlcCodeTables {
  VlcCodeSet sequence;
  std::array<VlcCodeSet, kMaxFields> field;
};

}  // namespace quarn_ostel_zi4dov_encoder
