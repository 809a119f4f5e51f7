#include "kit/ExpectedResults.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kit/Host.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

void ParseOption(const std::string& option, ExpectedRun& run) {
  const std::string key = option.substr(0, option.find('='));
  const std::string value = option.substr(key.size() + 1);
  if (key == "grain") {
    std::istringstream list(value);
    for (std::string grain; std::getline(list, grain, ',');) run.grains.push_back(std::stoi(grain));
  } else if (key == "bits") {
    run.bitsPerSample = std::stoi(value);
  } else if (key == "flags") {
    run.flags = std::stoi(value);
  } else if (key == "workers") {
    run.threadCount = std::stoi(value);
  } else if (key == "variant") {
    run.variant = std::stoi(value);
  } else if (key == "dct") {
    run.dctMode = std::stoi(value);
  } else if (key == "seeded") {
    run.seededSearch = std::stoi(value);
  } else {
    throw std::runtime_error("unknown option " + option);
  }
  run.name += '_' + key;
  for (const char c : value) run.name += c == ',' ? '_' : c == '-' ? 'm' : c;
}

ExpectedRun ParseRun(const std::string& line) {
  ExpectedRun run;
  std::istringstream words(line);
  words >> run.formatCode;
  run.name = std::to_string(run.formatCode);
  run.bitsPerSample = FormatOf(run.formatCode).bitDepth;
  for (std::string word; words >> word && word != "=>";) ParseOption(word, run);

  Digest digest;
  for (char colon; words >> std::dec >> digest.size >> colon >> std::hex >> digest.crc;) {
    run.digests.push_back(digest);
  }
  if (run.grains.empty() || run.grains.size() != run.digests.size()) {
    throw std::runtime_error("not one result for each picture: " + line);
  }
  return run;
}

}  // namespace

Digest DigestOf(std::span<const uint8_t> bytes) {
  return {static_cast<uint32_t>(bytes.size()), Crc32(bytes)};
}

std::ostream& operator<<(std::ostream& stream, const Digest& digest) {
  return stream << digest.size << ':' << std::hex << digest.crc << std::dec;
}

BasicControl ExpectedRun::Control(uint32_t anyThreadCount) const {
  return PlanarControl(bitsPerSample, threadCount.value_or(anyThreadCount), flags);
}

Picture ExpectedRun::Source(size_t pictureNumber) const {
  PictureFormat format = FormatOf(formatCode);
  format.bitDepth = bitsPerSample;
  return SyntheticPicture(format, grains.at(pictureNumber), static_cast<int>(pictureNumber));
}

std::ostream& operator<<(std::ostream& stream, const ExpectedRun& run) {
  return stream << run.name;
}

std::vector<ExpectedRun> ExpectedRuns() {
  std::ifstream file(MP4ENC_EXPECTED_RESULTS);
  if (!file) throw std::runtime_error("cannot read " MP4ENC_EXPECTED_RESULTS);
  std::vector<ExpectedRun> runs;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line[0] != '#') runs.push_back(ParseRun(line));
  }
  return runs;
}

ExpectedRun ExpectedRunNamed(const std::string& name) {
  for (const ExpectedRun& run : ExpectedRuns()) {
    if (run.name == name) return run;
  }
  throw std::invalid_argument("no expected run is named " + name);
}

}  // namespace quarn_ostel_zi4dov_encoder::test
