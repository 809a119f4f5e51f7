#pragma once

#include <cstddef>

namespace quarn_ostel_zi4dov_encoder {

/// Advises the system to back a buffer that is still untouched with large pages, which spares a
/// scattered walk over it most of its address translations. Only advice: it may have no effect.
void PreferLargePages(void* buffer, size_t bytes) noexcept;

}  // namespace quarn_ostel_zi4dov_encoder
