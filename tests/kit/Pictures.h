// Pictures for the tests and the benchmark: how they are made, compared and handed to the encoder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mp4enc/Records.h"

namespace quarn_ostel_zi4dov_encoder::test {

enum class Sampling { k422, k444 };

struct PictureFormat {
  uint32_t width = 0;
  uint32_t height = 0;  ///< Of the whole frame.
  Sampling sampling = Sampling::k422;
  uint32_t bitDepth = 10;

  uint32_t Width(int component) const {
    return component != 0 && sampling == Sampling::k422 ? width / 2 : width;
  }
  bool operator==(const PictureFormat&) const = default;
};

/// All public format codes, ascending.
std::vector<uint32_t> FormatCodes();

/// What a format code codes. Throws std::invalid_argument for an unknown code.
PictureFormat FormatOf(uint32_t formatCode);

/// Three planes without gaps between their lines.
struct Picture {
  Picture() = default;
  explicit Picture(const PictureFormat& format, uint16_t value = 0);

  uint16_t& At(int c, uint32_t x, uint32_t y) { return planes[c][y * format.Width(c) + x]; }
  uint16_t At(int c, uint32_t x, uint32_t y) const { return planes[c][y * format.Width(c) + x]; }
  bool operator==(const Picture&) const = default;

  PictureFormat format;
  std::array<std::vector<uint16_t>, 3> planes;
};

/// The picture whose samples are `sample(component, x, y)`.
template <typename Function>
Picture MakePicture(const PictureFormat& format, Function sample) {
  Picture picture(format);
  for (int c = 0; c < 3; ++c) {
    const int width = format.Width(c), height = format.height;
    uint16_t* next = picture.planes[c].data();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) *next++ = static_cast<uint16_t>(sample(c, x, y));
    }
  }
  return picture;
}

// A grain from 0 to 4095 gives slow ramps under tiles of noise, the busiest of that amplitude.
inline constexpr int kFullNoise = 4096;  ///< Full-range noise.
inline constexpr int kColourNoise = -1;  ///< The same in components 1 and 2; component 0 is flat.
inline constexpr int kDpcmTiles = -2;    ///< As 300, with tiles of random black and white.

/// A 12-bit sample of component c at column x (of that component) and frame line y of picture n.
int SyntheticSample(int grain, int n, int c, int x, int y);

/// Picture n of the given grain, its samples shifted to the format's bit depth.
Picture SyntheticPicture(const PictureFormat& format, int grain, int n = 0);

/// The picture as an encoder of another depth sees it: shifted, truncated and saturated.
Picture WithBitDepth(const Picture& picture, uint32_t bitDepth);

// Comparisons throw std::invalid_argument for pictures of different formats.

/// In dB; infinite for equal planes.
double Psnr(const Picture& a, const Picture& b, int component);
/// That of the worst component.
double Psnr(const Picture& a, const Picture& b);
int LargestDifference(const Picture& a, const Picture& b);

/// A control record for three tight planes of two-byte samples.
BasicControl PlanarControl(uint32_t bitsPerSample, uint32_t threadCount = 4, uint32_t flags = 0);

enum class Buffers { kPlanar, kInterleaved };

/// A picture as a host holds it: laid out by a control record, in heap buffers of exactly the
/// smallest size, with junk between the samples. Samples are stored as they are, whatever
/// `bitsPerSample` says.
class HostPicture {
 public:
  HostPicture(const Picture& picture, const BasicControl& control,
              Buffers buffers = Buffers::kPlanar);

  /// Null for buffers 1 and 2 of an interleaved picture.
  const void* Data(int buffer) const {
    return buffers_[buffer].empty() ? nullptr : buffers_[buffer].data();
  }
  uint32_t Size(int buffer) const { return static_cast<uint32_t>(buffers_[buffer].size()); }

 private:
  std::array<std::vector<uint8_t>, 3> buffers_;
};

}  // namespace quarn_ostel_zi4dov_encoder::test
