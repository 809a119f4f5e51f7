// FFmpeg is the witness from outside, for the encoder and for the test decoder alike. It decodes
// 10-bit progressive streams only, with the default code tables, and with the default matrix in
// each picture that loads none itself, whatever the sequence headers have loaded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "api/HostData.h"
#include "api/StreamJudge.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

std::vector<Picture> DecodeWithFfmpeg(const Bytes& stream, const PictureFormat& format) {
  const std::string path = testing::TempDir() + "mp4enc-" + std::to_string(getpid()) + ".m4v";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(stream.data()), stream.size());

  // It complains, harmlessly, of the zero bits that close a picture.
  const std::string command = "ffmpeg -nostdin -loglevel fatal -threads 1 -f m4v -i '" + path +
                              "' -fps_mode passthrough -f rawvideo -";
  FILE* const pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);

  // Raw G, B, R planes come in the order of the components, like Y, Cb, Cr.
  std::vector<Picture> pictures;
  const auto read = [&](std::vector<uint16_t>& plane) {
    return std::fread(plane.data(), sizeof(uint16_t), plane.size(), pipe) == plane.size();
  };
  for (Picture picture(format); std::ranges::all_of(picture.planes, read);) {
    pictures.push_back(picture);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  std::filesystem::remove(path);
  return pictures;
}

constexpr Matrix kFine = RampMatrix(12, 40), kCoarse = RampMatrix(40, 120);

struct Case {
  const char* name;
  uint32_t formatCode;
  uint32_t flags;
  std::optional<ExtensionAndUserData> record;
  double leastPsnr;
};

void PrintTo(const Case& c, std::ostream* stream) { *stream << c.name; }

/// User data as close to a start code as they may come: 22 zeros after the one that ends the start
/// code before them, and zeros that run on into the next. Only in the sequence headers: FFmpeg
/// decodes no picture that carries user data of its own, whatever they hold.
ExtensionAndUserData UserDataBesideStartCodes() {
  static constexpr uint8_t kFirst[] = {0x00, 0x00, 0x03, 0x75}, kLast[] = {0x75, 0x00, 0x00};
  ExtensionAndUserData record{};
  record.visualObjectSequenceUserData = record.videoObjectLayerUserData = kFirst;
  record.visualObjectSequenceUserDataLength = record.videoObjectLayerUserDataLength = sizeof kFirst;
  record.visualObjectUserData = kLast;
  record.visualObjectUserDataLength = sizeof kLast;
  return record;
}

const Case kCases[] = {
    {"Ycc720", 108, 0, {}, 58},
    {"Ycc1080", 201, RepeatSequenceHeaders, {}, 42},
    {"YccPatternMode", 208, QuantiserPatternMode, {}, 44},
    {"Rgb", 301, 0, {}, 47},
    {"Rgb2k", 901, 0, {}, 52},
    {"DefaultMatrix", 208, 0, ExtensionAndUserData{}, 45},
    {"UnflaggedMatrices", 208, 0, UnflaggedRecord({&kFine, &kCoarse}), 41},
    {"PictureLumaMatrix", 208, 0, FieldRecord({.luma = &kCoarse}), 41},
    {"RgbUnflaggedMatrices", 301, 0, UnflaggedRecord({&kFine, &kCoarse}), 47},
    {"RgbPictureMatrices", 301, 0, FieldRecord({&kCoarse, &kFine}), 47},
    {"UserDataBesideStartCodes", 208, RepeatSequenceHeaders, UserDataBesideStartCodes(), 45},
};

using Ffmpeg = testing::TestWithParam<Case>;

TEST_P(Ffmpeg, SeesTheSourceAndAgreesWithTheTestDecoder) {
  const Case& c = GetParam();
  const PictureFormat format = FormatOf(c.formatCode);
  Host host(c.formatCode, PlanarControl(10, 4, c.flags), c.record ? &*c.record : nullptr);
  StreamJudge judge;
  Bytes stream;
  std::vector<Picture> sources, ours;
  // None of these reaches full white, where FFmpeg's samples wrap.
  for (const int grain : {300, 0, 96}) {
    sources.push_back(SyntheticPicture(format, grain, sources.size()));
    const Bytes coded = host.Encode(sources.back());
    ours.push_back(judge.Judge(coded, sources.back()).picture);
    stream.insert(stream.end(), coded.begin(), coded.end());
  }

  const std::vector<Picture> theirs = DecodeWithFfmpeg(stream, format);
  ASSERT_EQ(theirs.size(), sources.size());
  for (size_t n = 0; n < theirs.size(); ++n) {
    EXPECT_GT(Psnr(theirs[n], sources[n]), c.leastPsnr) << "picture " << n;
    EXPECT_LE(LargestDifference(theirs[n], ours[n]), 1) << "picture " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Exhaustive, Ffmpeg, testing::ValuesIn(kCases),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
