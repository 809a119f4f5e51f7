#pragma once

#include <cstdint>

namespace quarn_ostel_zi4dov_encoder {

/// The processors that the calling thread may run on, which a launcher such as taskset or a
/// container may have made fewer than the machine has. At least 1.
uint32_t UsableProcessorCount() noexcept;

}  // namespace quarn_ostel_zi4dov_encoder
