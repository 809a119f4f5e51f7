// The example host as a user runs it, with FFmpeg to look at what it made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/Pictures.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

using testing::HasSubstr;

// Gives each test an empty folder of its own, in which its commands run and leave their files for
// later commands and checks.
class Example : public testing::Test {
 protected:
  Example() { std::filesystem::create_directory(folder_); }
  ~Example() override { std::filesystem::remove_all(folder_); }

  /// Runs a shell command, in which `example` is the program, and gives its exit status.
  int Shell(const std::string& command) const {
    // The redirections belong to the group in braces and take effect after the cd, so messages
    // lands in the test's folder and is emptied by each call. Input from /dev/null keeps a command
    // from waiting on the terminal, while a pipe inside the group still supplies its own input.
    const std::string script = "example() { '" MP4ENC_EXAMPLE "' \"$@\"; }; cd '" +
                               folder_.string() + "' && { " + command + "; } </dev/null 2>messages";
    const int status = std::system(script.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Contents(const char* name) const {
    std::ostringstream contents;
    contents << std::ifstream(folder_ / name, std::ios::binary).rdbuf();
    return contents.str();
  }
  std::string Messages() const { return Contents("messages"); }

  void WriteRaw(const char* name, const std::vector<Picture>& pictures) const {
    std::ofstream file(folder_ / name, std::ios::binary);
    for (const Picture& picture : pictures) {
      // The loop refers to a member of the temporary picture, which keeps that picture alive until
      // the loop ends. The planes follow one another without a header, two bytes to a sample in
      // the machine's byte order.
      for (const auto& plane : WithBitDepth(picture, 16).planes) {
        file.write(reinterpret_cast<const char*>(plane.data()), 2 * plane.size());
      }
    }
  }

  std::vector<Picture> Decode(const std::string& name, const PictureFormat& format) const {
    // FFmpeg is not told to overwrite and cannot ask, so a second call in the same test would fail
    // on the existing file.
    EXPECT_EQ(Shell("ffmpeg -f m4v -i " + name + " -fps_mode passthrough -f rawvideo decoded"), 0)
        << Messages();
    std::ifstream file(folder_ / "decoded", std::ios::binary);
    const auto read = [&](std::vector<uint16_t>& plane) {
      return file.read(reinterpret_cast<char*>(plane.data()), 2 * plane.size()).good();
    };
    std::vector<Picture> pictures;
    // Fills the same picture again and again and stores a copy each time all planes were read in
    // full. A partial picture at the end is dropped, so callers check the count.
    for (Picture picture(format); std::ranges::all_of(picture.planes, read);) {
      pictures.push_back(picture);
    }
    return pictures;
  }

  // The process id keeps test processes that run at the same time out of each other's folders.
  const std::filesystem::path folder_ =
      testing::TempDir() + "mp4enc-example-" + std::to_string(getpid());
};

TEST_F(Example, GeneratesAMovingPatternThatFfmpegDecodes) {
  ASSERT_EQ(Shell("example 208 out"), 0) << Messages();
  const std::string stream = Contents("out");
  EXPECT_THAT(Messages(), HasSubstr("25 pictures of 1280x720 4:2:2, " +
                                    std::to_string(stream.size()) + " bytes"));
  // The explicit length is needed because the code begins with zero bytes; without it the string
  // would end at the first one and the check would hold for any stream.
  EXPECT_TRUE(stream.ends_with(std::string("\0\0\1\xB1", 4))) << "the end code";

  const std::vector<Picture> pictures = Decode("out", FormatOf(208));
  ASSERT_EQ(pictures.size(), 25u);
  EXPECT_NEAR(pictures.front().At(0, 64, 64), 256, 2) << "a dark square";
  EXPECT_NEAR(pictures.back().At(0, 32, 64), 768, 2) << "a light one has drifted there";
  EXPECT_NEAR(pictures.back().At(1, 160, 540), 384, 2);
  EXPECT_NEAR(pictures.back().At(2, 160, 540), 640, 2);
}

class ExampleInput : public Example, public testing::WithParamInterface<uint32_t> {};

TEST_P(ExampleInput, ComesFromAFileOrAPipe) {
  const PictureFormat format = FormatOf(GetParam());
  const std::vector sources{SyntheticPicture(format, 96, 0), SyntheticPicture(format, 300, 1)};
  WriteRaw("raw", sources);

  const std::string code = std::to_string(GetParam());
  ASSERT_EQ(Shell("example " + code + " from-file raw"), 0) << Messages();
  // The pipe replaces /dev/null as the input that "-" reads, and the shell reports the status of
  // the example, the last command in it.
  ASSERT_EQ(Shell("cat raw | example " + code + " from-pipe -"), 0) << Messages();
  ASSERT_EQ(Shell("example --quick " + code + " quick raw"), 0) << Messages();
  EXPECT_TRUE(Contents("from-file") == Contents("from-pipe"));
  EXPECT_FALSE(Contents("from-file") == Contents("quick"));

  const std::vector<Picture> pictures = Decode("from-file", format);
  ASSERT_EQ(pictures.size(), sources.size());
  for (size_t n = 0; n < pictures.size(); ++n) EXPECT_GT(Psnr(pictures[n], sources[n]), 40) << n;
}

INSTANTIATE_TEST_SUITE_P(YCbCr, ExampleInput, testing::Values(208));
INSTANTIATE_TEST_SUITE_P(ExhaustiveRgb, ExampleInput, testing::Values(301));

TEST_F(Example, SaysWhatWentWrong) {
  // A picture of 1280 by 720 in 4:2:2 has 1843200 samples, or 3686400 bytes at two bytes each. The
  // 7372799 bytes from head are one short of two pictures, so picture 0 is complete and the input
  // ends within picture 1. Where nothing is piped in, "-" reads /dev/null and ends within picture
  // 0.
  const struct {
    const char* command;
    int status;
    const char* message;
  } cases[] = {
      {"example 208", 2, "usage:"},
      {"example 999 out", 1, "format code 999: "},
      {"example 208p out", 1, "format code 208p: not a number"},
      {"example 208 out absent", 1, "cannot open absent: No such file"},
      {"example 208 out .", 1, "cannot read the input: Is a directory"},
      {"example 208 out -", 1, "the input ends within picture 0"},
      {"head -c 7372799 /dev/zero | example 208 out -", 1, "the input ends within picture 1"},
      {"example 208 absent/out", 1, "cannot create absent/out: No such file"},
      {"example 208 /dev/full", 1, "cannot write /dev/full: No space left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shell(c.command), c.status) << c.command;
    EXPECT_THAT(Messages(), HasSubstr(c.message)) << c.command;
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
