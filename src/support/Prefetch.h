#pragma once

#include <cstddef>

namespace quarn_ostel_zi4dov_encoder {

/// Asks for memory that will be needed shortly, where the processor cannot see it coming.
inline void Prefetch(const void* first, size_t bytes) {
  constexpr size_t kCacheLine = 64;
  for (size_t i = 0; i < bytes; i += kCacheLine) {
    __builtin_prefetch(static_cast<const char*>(first) + i);
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
