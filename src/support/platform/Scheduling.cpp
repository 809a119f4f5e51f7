#include "support/platform/Scheduling.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace quarn_ostel_zi4dov_encoder {

uint32_t UsableProcessorCount() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<uint32_t>(std::max(CPU_COUNT(&set), 1));
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace quarn_ostel_zi4dov_encoder
