// Where the workers' time goes, phase by phase: the benchmark's view. A phase ends with a barrier
// wait and takes its name. Only a build with MP4ENC_PHASE_TIMES keeps the clock; in any other the
// calls are empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn_ostel_zi4dov_encoder::phase_times {

/// A phase summed over all threads.
struct Phase {
  std::string wait;  ///< The name of the wait that ends it.
  double workSeconds = 0;
  double waitSeconds = 0;
  uint64_t count = 0;  ///< Of arrivals at the wait.
};

#if MP4ENC_PHASE_TIMES
/// The calling thread starts work; its next arrival ends the first phase.
void Start();
/// The calling thread arrives at a wait, and then leaves it.
void Arrive(const char* wait);
void Depart();

/// The phases of all threads, in the order in which a thread first met them. Call it, and Reset,
/// only while no thread is at work.
std::vector<Phase> Collect();
void Reset();
#else
inline void Start() {}
inline void Arrive(const char*) {}
inline void Depart() {}
#endif

}  // namespace quarn_ostel_zi4dov_encoder::phase_times
