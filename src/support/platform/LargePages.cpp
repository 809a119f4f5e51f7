/*
 * Advises large pages only for the whole 2 MiB pages inside a buffer.
 */
#include "support/platform/LargePages.h"

#include <sys/mman.h>

#include <cstdint>

#include "support/Arithmetic.h"

namespace quarn_ostel_zi4dov_encoder {

void PreferLargePages(void* buffer, size_t bytes) noexcept {
  constexpr uintptr_t kLargePageMask = (2 << 20) - 1;
  const uintptr_t first = AlignUp(reinterpret_cast<uintptr_t>(buffer), kLargePageMask);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + bytes) & ~kLargePageMask;
  // A 1 MiB buffer at 2.5 MiB gives first = 4 MiB and end = 2 MiB, and the unsigned length would
  // wrap.
  if (first < end) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace quarn_ostel_zi4dov_encoder
