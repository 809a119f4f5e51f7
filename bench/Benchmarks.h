#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarn_ostel_zi4dov_encoder::bench {

struct EncoderCase {
  uint32_t formatCode;
  uint32_t workers;
  uint32_t flags;
  std::optional<uint32_t> variant;  ///< The format's own if not given.
  /// Raw pictures of the format: three planes of two-byte samples. Empty for synthetic ones.
  std::string inputFile;
  /// Reports the time of each phase and of the wait that ends it, a picture on each worker. Only a
  /// build with MP4ENC_PHASE_TIMES keeps them.
  bool phaseTimes = false;
};

/// The whole encoder, blocking on each picture.
void RegisterEncoderBenchmark(const EncoderCase& encoderCase);

/// The stages that take most of its time, each on one thread with its data in the cache.
void RegisterKernelBenchmarks();

}  // namespace quarn_ostel_zi4dov_encoder::bench
