// The sizes and checksums of ExpectedResults.txt, which a separate plain model of the encoder gave.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kit/Pictures.h"

namespace quarn_ostel_zi4dov_encoder::test {

/// Stands for the bytes of a coded picture.
struct Digest {
  uint32_t size = 0;
  uint32_t crc = 0;
  bool operator==(const Digest&) const = default;
};

Digest DigestOf(std::span<const uint8_t> bytes);
std::ostream& operator<<(std::ostream& stream, const Digest& digest);

/// The pictures of one initialisation, without a host's extension record or an end of sequence.
struct ExpectedRun {
  /// Whether the format code and a control record are all that the run needs.
  bool IsPublic() const { return !variant && !dctMode && !seededSearch; }
  /// For planar input; `anyThreadCount` serves where the bytes do not depend on the count.
  BasicControl Control(uint32_t anyThreadCount = 4) const;
  Picture Source(size_t pictureNumber) const;

  std::string name;  ///< Unique, and fit to name a test: "301_flags8_grain8_4096_m2".
  uint32_t formatCode = 0;
  uint32_t bitsPerSample = 0;
  uint32_t flags = 0;  ///< With QuantiserPatternMode, the bytes are those of an AMD processor.
  std::optional<uint32_t> threadCount;
  std::optional<uint32_t> variant;
  std::optional<uint32_t> dctMode;
  std::optional<uint32_t> seededSearch;
  std::vector<int> grains;      ///< One for each picture.
  std::vector<Digest> digests;  ///< Likewise.
};

std::ostream& operator<<(std::ostream& stream, const ExpectedRun& run);

std::vector<ExpectedRun> ExpectedRuns();

/// Throws std::invalid_argument when no run has that name.
ExpectedRun ExpectedRunNamed(const std::string& name);

}  // namespace quarn_ostel_zi4dov_encoder::test
