#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quarn_ostel_zi4dov_encoder {

/// For each coding unit, the picture position that it codes.
using ShuffleOrder = std::vector<uint32_t>;

/// The inverse of a ShuffleOrder: for each position, the units that code it, in ascending order.
class ShuffleLists {
 public:
  ShuffleLists() = default;
  explicit ShuffleLists(const ShuffleOrder& order);

  std::span<const uint32_t> operator[](uint32_t position) const {
    return {units_.data() + listStart_[position], units_.data() + listStart_[position + 1]};
  }

  /// The unit whose coding goes into the stream.
  uint32_t CodedUnit(uint32_t position) const { return (*this)[position].back(); }

 private:
  std::vector<uint32_t> listStart_;
  std::vector<uint32_t> units_;
};

}  // namespace quarn_ostel_zi4dov_encoder
