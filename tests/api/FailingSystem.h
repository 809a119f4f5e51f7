// Replaces operator new and pthread_create for the whole program, so that they can be made to fail.
#pragma once

#include <chrono>
#include <cstdint>

namespace quarn_ostel_zi4dov_encoder::test {

enum class Resource { kMemory, kThreads };

/// While it lives, requests for the resource are counted from 0 over all threads, and that with the
/// number `first` fails; if `lasting`, so do all after it.
class Shortage {
 public:
  Shortage(Resource resource, int64_t first, bool lasting);
  ~Shortage();
  Shortage(const Shortage&) = delete;
  Shortage& operator=(const Shortage&) = delete;

  bool WasFelt() const;

 private:
  const Resource resource_;
};

/// Blocks from operator new that have not been deleted.
int64_t LiveAllocations();

/// The next thread sleeps that long before it begins.
void DelayNextThread(std::chrono::seconds delay);

}  // namespace quarn_ostel_zi4dov_encoder::test
