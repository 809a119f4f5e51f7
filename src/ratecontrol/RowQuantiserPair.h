#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quarn_ostel_zi4dov_encoder {

/// The two ladder codes between which a row met its target: the seed of the seeded search.
struct RowQuantiserPair {
  uint8_t low;
  uint8_t high;
};

/// By unit row. Each worker keeps its own, since whoever searches a row has also allocated it.
using RowQuantiserPairs = std::vector<std::optional<RowQuantiserPair>>;

}  // namespace quarn_ostel_zi4dov_encoder
