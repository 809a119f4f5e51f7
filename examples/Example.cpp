// An example host: encodes generated or raw pictures into an elementary stream.
#include <mp4enc/mp4enc.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace mp4 = quarn_ostel_zi4dov_encoder;

constexpr const char* kUsage = R"(usage: mp4enc_example [--quick] FORMAT-CODE OUTPUT [INPUT]
  INPUT    a file, or - for standard input, of raw planar pictures of the format's size with
           16-bit samples (FFmpeg's yuv422p16le or gbrp16le); without it, a moving pattern
  --quick  use the quicker rate control
)";

constexpr uint32_t kGeneratedPictures = 25;

/// Y, Cb, Cr or G, B, R.
struct Picture {
  // Sizes the planes from an initialised encoder. For 1920x1080 in 4:2:2, plane 0 gets 2,073,600
  // samples and the others 1,036,800 each.
  explicit Picture(const mp4::CEncoderMP4_API& encoder) : lines(encoder.GetPictureLines()) {
    for (int c = 0; c < 3; ++c) {
      const bool halved = c != 0 && encoder.IsHorizontalHalfResolutionColour();
      planes[c].resize(encoder.GetPixelsPerLine() / (halved ? 2 : 1) * lines);
    }
  }
  uint32_t Bytes(int c) const { return planes[c].size() * sizeof(uint16_t); }

  uint32_t lines;
  std::vector<uint16_t> planes[3];
};

// Reads errno, so call it straight after the operation that failed.
std::runtime_error FileError(const std::string& what) {
  return std::runtime_error("cannot " + what + ": " + std::strerror(errno));
}

/// Draws picture n, a drifting chequerboard over colour ramps, and tells whether it is the last.
bool Generate(Picture& picture, uint32_t n) {
  for (int c = 0; c < 3; ++c) {
    // Taken from the plane itself, so that halved colour planes get their own width.
    const uint32_t width = picture.planes[c].size() / picture.lines;
    for (uint32_t y = 0; y < picture.lines; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        // Squares are 128 samples wide and move left by 8 with each picture. At x = 120, y = 0 the
        // value is 0 in picture 0 and (128 / 128) % 2 = 1 in picture 1.
        const uint32_t square = ((x + 8 * n) / 128 + y / 128) % 2;
        const uint32_t level[] = {0x8000 * square, 0x8000 * x / width, 0x8000 * y / picture.lines};
        // Each component takes its own level, the chequerboard or one of the ramps. Levels reach
        // at most 0x8000, so samples stay between 0x4000 and 0xC000.
        picture.planes[c][y * width + x] = 0x4000 + level[c];
      }
    }
  }
  return n + 1 == kGeneratedPictures;
}

/// Reads picture n and tells whether it is the last.
bool Read(std::istream& input, Picture& picture, uint32_t n) {
  for (int c = 0; c < 3; ++c) {
    input.read(reinterpret_cast<char*>(picture.planes[c].data()), picture.Bytes(c));
  }
  // Must be read before peek, which marks the end of the input and would make a whole last picture
  // look cut short.
  const bool complete = input.good();
  // Looks one byte ahead, because the encoder is told with a picture that it is the last. On a
  // pipe this waits for the next byte or the end.
  const bool last = input.peek() == std::istream::traits_type::eof();
  if (input.bad()) throw FileError("read the input");
  if (!complete) throw std::runtime_error("the input ends within picture " + std::to_string(n));
  return last;
}

void Initialise(mp4::CEncoderMP4_API& encoder, const std::string& code, uint32_t flags) {
  uint32_t formatCode = 0;
  const char* const end = code.data() + code.size();
  // from_chars stops at the first character that is not a digit, so "12x" fails because the end is
  // not reached.
  if (std::from_chars(code.data(), end, formatCode).ptr != end) {
    throw std::runtime_error("format code " + code + ": not a number");
  }

  // The zeros stand for two-byte samples, planes that start at offset 0 and no callbacks.
  mp4::BasicControl control{};
  // hardware_concurrency may return 0 when the number is unknown; the lower bound turns that into
  // one worker.
  control.threadCount = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  control.bitsPerSample = 16;  // The encoder shifts them down to the format's 10 or 12.
  control.lineStride = -1;
  control.componentStep = control.colourComponentStep = 1;
  control.flags = flags;
  if (encoder.Initialise(formatCode, control, nullptr) != mp4::kOk) {
    throw std::runtime_error("format code " + code + ": " + encoder.GetLastError());
  }
}

/// Encodes the pictures of `input`, or without one those of Generate.
void Encode(mp4::CEncoderMP4_API& encoder, std::istream* input, const std::string& outputPath) {
  // Empties an existing file at once. If a later picture fails, those written before it stay in
  // the file.
  std::ofstream output(outputPath, std::ios::binary);
  if (!output) throw FileError("create " + outputPath);

  // A hard picture can take more than its share of the bit rate; twice that leaves it room.
  const uint32_t pictureRate = encoder.GetFrameRate() * (encoder.Is60P() ? 2 : 1);
  // The rate counts units of 400 bits a second, so a unit is 50 bytes. A rate of 250,000 at 25
  // pictures a second gives 10,000 * 50 = 500,000 bytes, and a buffer of twice that.
  const uint32_t nominalBytes = encoder.GetBitRateMPEG4SP() / pictureRate * (400 / 8);
  std::vector<char> coded(2 * nominalBytes);

  Picture picture(encoder);
  uint32_t count = 0;
  uint64_t bytes = 0;
  // Runs at least once, and ends after the picture marked as last has been coded and written.
  for (bool last = false; !last; ++count) {
    last = input ? Read(*input, picture, count) : Generate(picture, count);
    // Holds the room in the buffer before the call and the coded bytes after it, so it must be
    // reset for each picture.
    uint32_t size = coded.size();
    // EncodeAndWait returns when the picture is coded, so its planes and the output buffer can be
    // used again in the next round.
    const int status =
        encoder.EncodePicture(picture.planes[0].data(), picture.Bytes(0), picture.planes[1].data(),
                              picture.Bytes(1), picture.planes[2].data(), picture.Bytes(2),
                              coded.data(), &size, nullptr, mp4::EncodeAndWait, last);
    if (status != mp4::kOk) throw std::runtime_error(encoder.GetLastError());
    if (!output.write(coded.data(), size)) throw FileError("write " + outputPath);
    bytes += size;
  }
  // Closing writes out what is still buffered, so a full disk may show only here. The check after
  // it catches that.
  output.close();
  if (!output) throw FileError("write " + outputPath);

  std::cerr << outputPath << ": " << count << " pictures of " << encoder.GetPixelsPerLine() << 'x'
            << encoder.GetPictureLines() << (encoder.IsRGB() ? " RGB, " : " 4:2:2, ") << bytes
            << " bytes\n";
}

}  // namespace

int main(int argc, char** argv) try {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  // `quick` counts as 0 or 1 and so skips the option, leaving the code, the output and perhaps the
  // input.
  const std::vector<std::string> arguments(argv + 1 + quick, argv + argc);
  if (arguments.size() != 2 && arguments.size() != 3) {
    std::cerr << kUsage;
    return 2;
  }

  // The library creates the object and must also destroy it, so the pointer calls destroyMP4encAPI
  // instead of delete.
  const std::unique_ptr<mp4::CEncoderMP4_API, decltype(&destroyMP4encAPI)> encoder(
      createMP4encAPI(), destroyMP4encAPI);
  // Comes before Encode, which needs the format's sizes and rates. A refused format code thus
  // leaves an existing output file untouched.
  Initialise(*encoder, arguments[0], quick ? uint32_t{mp4::QuantiserPatternMode} : 0);

  if (arguments.size() == 2) {
    Encode(*encoder, nullptr, arguments[1]);
  } else if (arguments[2] == "-") {
    Encode(*encoder, &std::cin, arguments[1]);
  } else {
    // Opened before Encode creates the output, so a wrong input name does not empty an existing
    // file.
    std::ifstream file(arguments[2], std::ios::binary);
    if (!file) throw FileError("open " + arguments[2]);
    Encode(*encoder, &file, arguments[1]);
  }
  return 0;
} catch (const std::exception& error) {
  std::cerr << "mp4enc_example: " << error.what() << '\n';
  return 1;
}
