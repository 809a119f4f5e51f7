// Stores past the caches, in SSE2.
#pragma once

#include <cstddef>

namespace quarn_ostel_zi4dov_encoder {

/// Copies `bytes`, a multiple of 64, between 16-byte aligned buffers, with stores that go to memory
/// without first reading each line into the cache. It suits a buffer that a later phase reads, on
/// any processor, long after the lines would have left this one's cache. The stores are weakly
/// ordered: StreamFence must follow them before another thread is told that they are done.
void StreamCopy(const void* from, void* to, size_t bytes);

/// Orders the stream stores made so far before all later stores.
void StreamFence();

}  // namespace quarn_ostel_zi4dov_encoder
