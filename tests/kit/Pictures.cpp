/*
 * Makes test pictures, measures how far two of them differ and lays them out in a host's buffers.
 * A format code is looked up in one table of code ranges, and the format found there sizes the
 * planes of a Picture. HostPicture copies such planes into byte buffers, with Placement turning
 * the control record into byte offsets.
 */
#include "kit/Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

struct FormatFamily {
  uint32_t firstCode;
  uint32_t lastCode;
  PictureFormat format;
};

constexpr PictureFormat k720Ycc{1280, 720, Sampling::k422, 10};
constexpr PictureFormat k1080Ycc{1920, 1080, Sampling::k422, 10};
constexpr PictureFormat k1080Rgb{1920, 1080, Sampling::k444, 10};
constexpr PictureFormat k1080Rgb12{1920, 1080, Sampling::k444, 12};
constexpr PictureFormat k2kRgb{2048, 1080, Sampling::k444, 10};
constexpr PictureFormat k2kRgb12{2048, 1080, Sampling::k444, 12};
constexpr PictureFormat k2kFullRgb{2048, 1556, Sampling::k444, 10};

// Both ends of a range belong to it. The ranges must ascend without overlap, because FormatCodes
// lists them unsorted. Codes in a gap, such as 110, make FormatOf throw.
constexpr FormatFamily kFamilies[] = {
    {100, 107, k1080Ycc},     {108, 109, k720Ycc},      {111, 112, k1080Ycc},
    {200, 207, k1080Ycc},     {208, 209, k720Ycc},      {300, 307, k1080Rgb},
    {400, 401, k1080Ycc},     {500, 509, k1080Rgb},     {611, 613, k1080Rgb},
    {700, 702, k2kRgb},       {800, 802, k2kRgb},       {900, 902, k2kFullRgb},
    {1000, 1007, k1080Rgb12}, {1111, 1113, k1080Rgb12}, {1200, 1202, k2kRgb12},
    {1300, 1302, k2kRgb12},
};

void RequireSameFormat(const Picture& a, const Picture& b) {
  if (a.format != b.format) throw std::invalid_argument("pictures of different formats");
}

/// Where the samples of one component lie in their buffer, all in bytes.
struct Placement {
  Placement(const PictureFormat& format, const BasicControl& control, int c) {
    // Counted in pixels, not bytes. A negative lineStride stands for the width rounded up to a
    // multiple of 16, so 40 becomes 48.
    const size_t stride =
        control.lineStride < 0 ? (format.width + 15) / 16 * 16 : control.lineStride;
    sampleBytes = control.sampleContainer == 1 ? 1 : 2;
    first = sampleBytes * control.componentOffset[c];
    step = sampleBytes * (c == 0 ? control.componentStep : control.colourComponentStep);
    // One stride serves all components. For 1920 pixels of 4:2:2 in two-byte samples, a planar
    // colour line takes 1920 * 2 * 960 / 1920 = 1920 bytes; interleaved with steps of 2 and 4,
    // luma and colour both take 7680.
    pitch = stride * step * format.Width(c) / format.width;
    // The last line counts only up to its final sample, without the gap behind it.
    end = first + (format.height - 1) * pitch + (format.Width(c) - 1) * step + sampleBytes;
  }

  size_t sampleBytes, first, step, pitch, end;
};

}  // namespace

std::vector<uint32_t> FormatCodes() {
  std::vector<uint32_t> codes;
  for (const FormatFamily& family : kFamilies) {
    for (uint32_t code = family.firstCode; code <= family.lastCode; ++code) codes.push_back(code);
  }
  return codes;
}

PictureFormat FormatOf(uint32_t formatCode) {
  for (const FormatFamily& family : kFamilies) {
    if (family.firstCode <= formatCode && formatCode <= family.lastCode) return family.format;
  }
  throw std::invalid_argument("unknown format code");
}

Picture::Picture(const PictureFormat& format, uint16_t value) : format(format) {
  for (int c = 0; c < 3; ++c) planes[c].assign(size_t{format.Width(c)} * format.height, value);
}

int SyntheticSample(int grain, int n, int c, int x, int y) {
  uint32_t hash = x * 0x9E3779B1u + y * 0x85EBCA77u + c * 0xC2B2AE3Du + n * 0x27D4EB2Fu;
  hash = (hash ^ hash >> 15) * 0x2C1B3C6Du;
  hash = (hash ^ hash >> 12) * 0x297A2D39u;
  hash ^= hash >> 15;

  const int tile = (x / 96 + 3 * (y / 80) + n) % 8;
  if (grain == kColourNoise && c == 0) return 2048;
  if (grain == kColourNoise || grain == kFullNoise) return hash & 4095;
  if (grain == kDpcmTiles && tile == 7) return (hash & 1) * 4095;

  const auto ramp = [](int v) { return std::abs(v % 2048 - 1024); };
  // Noise grows with the square of the tile number: tile 0 has none, tile 7 the full grain. For
  // kDpcmTiles, tile 3 gets 300 * 9 / 49 = 55, hence noise from -55 to 55.
  const int amplitude = (grain == kDpcmTiles ? 300 : grain) * tile * tile / 49;
  const int noise = static_cast<int>(hash % (2 * amplitude + 1)) - amplitude;
  return std::clamp(1024 + ramp(3 * x + 700 * c + 40 * n) + ramp(5 * y + 300 * c) + noise, 0, 4095);
}

Picture SyntheticPicture(const PictureFormat& format, int grain, int n) {
  return MakePicture(format, [=](int c, int x, int y) {
    // Up to 16 bits, then down to the format's depth: 4095 becomes 65520, then 1023 at 10 bits or
    // 4095 at 12.
    return SyntheticSample(grain, n, c, x, y) << 4 >> (16 - format.bitDepth);
  });
}

Picture WithBitDepth(const Picture& picture, uint32_t bitDepth) {
  Picture result = picture;
  result.format.bitDepth = bitDepth;
  const uint32_t from = picture.format.bitDepth, largest = (1u << bitDepth) - 1;
  for (std::vector<uint16_t>& plane : result.planes) {
    // Shifting left first serves both directions: 4095 goes from 12 to 10 bits as 1023, and 1023
    // from 10 to 12 bits as 4092. The limit matters only for samples that exceed their own
    // format's depth.
    for (uint16_t& sample : plane) sample = std::min(uint32_t{sample} << bitDepth >> from, largest);
  }
  return result;
}

double Psnr(const Picture& a, const Picture& b, int component) {
  RequireSameFormat(a, b);
  const std::vector<uint16_t>&left = a.planes[component], &right = b.planes[component];
  int64_t squares = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    const int64_t difference = left[i] - right[i];
    squares += difference * difference;
  }
  if (squares == 0) return INFINITY;
  const double peak = (1 << a.format.bitDepth) - 1;
  // A difference of 1 in every 10-bit sample leaves 1023 * 1023 inside the logarithm, about 60.2
  // dB.
  return 10 * std::log10(peak * peak * left.size() / squares);
}

double Psnr(const Picture& a, const Picture& b) {
  return std::min({Psnr(a, b, 0), Psnr(a, b, 1), Psnr(a, b, 2)});
}

int LargestDifference(const Picture& a, const Picture& b) {
  RequireSameFormat(a, b);
  int largest = 0;
  for (int c = 0; c < 3; ++c) {
    for (size_t i = 0; i < a.planes[c].size(); ++i) {
      largest = std::max(largest, std::abs(a.planes[c][i] - b.planes[c][i]));
    }
  }
  return largest;
}

BasicControl PlanarControl(uint32_t bitsPerSample, uint32_t threadCount, uint32_t flags) {
  // Zeroing also sets the component offsets and sampleContainer to 0, which Placement reads as
  // two-byte samples.
  BasicControl control{};
  control.threadCount = threadCount;
  control.bitsPerSample = bitsPerSample;
  control.lineStride = -1;
  control.componentStep = 1;
  control.colourComponentStep = 1;
  control.flags = flags;
  return control;
}

HostPicture::HostPicture(const Picture& picture, const BasicControl& control, Buffers buffers) {
  constexpr uint8_t kJunk = 0xD7;
  const PictureFormat& format = picture.format;
  const auto bufferOf = [&](int c) { return buffers == Buffers::kPlanar ? c : 0; };

  std::array<size_t, 3> sizes{};
  for (int c = 0; c < 3; ++c) {
    // Interleaved components share buffer 0, which must reach the furthest of their ends. Sizes 1
    // and 2 then stay 0, and Data returns null for them.
    sizes[bufferOf(c)] = std::max(sizes[bufferOf(c)], Placement(format, control, c).end);
  }
  for (int i = 0; i < 3; ++i) buffers_[i] = std::vector<uint8_t>(sizes[i], kJunk);

  for (int c = 0; c < 3; ++c) {
    const Placement place(format, control, c);
    const uint32_t width = format.Width(c);
    for (uint32_t y = 0; y < format.height; ++y) {
      const uint16_t* from = &picture.planes[c][size_t{y} * width];
      uint8_t* to = &buffers_[bufferOf(c)][place.first + y * place.pitch];
      // Has to come before the test for step 2, which one-byte samples two apart also meet. The
      // cast keeps only the low eight bits.
      if (place.sampleBytes == 1) {
        for (uint32_t x = 0; x < width; ++x) to[x * place.step] = static_cast<uint8_t>(from[x]);
      } else if (place.step == 2) {
        std::memcpy(to, from, 2 * width);
      } else {
        for (uint32_t x = 0; x < width; ++x) std::memcpy(to + x * place.step, from + x, 2);
      }
    }
  }
}

}  // namespace quarn_ostel_zi4dov_encoder::test
