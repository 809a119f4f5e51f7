#include "records/ShuffleLists.h"

#include <numeric>

namespace quarn_ostel_zi4dov_encoder {

ShuffleLists::ShuffleLists(const ShuffleOrder& order)
    : listStart_(order.size() + 1), units_(order.size()) {
  // A counting sort: the entries first mark the ends of the lists, which then fill from the back.
  for (const uint32_t position : order) ++listStart_.at(position);
  std::partial_sum(listStart_.begin(), listStart_.end(), listStart_.begin());
  for (auto unit = static_cast<uint32_t>(order.size()); unit-- > 0;) {
    units_[--listStart_[order[unit]]] = unit;
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
