/*
 * Turns the command line into a set of registered benchmarks and runs them. Google Benchmark takes
 * its own options first, Register reads the rest, and only then does anything run, so a mistaken
 * option stops the program before the first measurement. Errors end as one message and exit status
 * 1.
 */
#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "Benchmarks.h"
#include "kit/Pictures.h"

namespace {

using namespace quarn_ostel_zi4dov_encoder;

void PrintUsage() {
  std::cout << "mp4enc_bench [--code=N,...|all] [--workers=N,...] [--variant=N,...] [--flags=N]\n"
               "             [--input=FILE] [--phase_times] [Google Benchmark's options]\n"
               "Measures the encoder for each format code, worker count (8) and encoder variant\n"
               "(the format's), on synthetic pictures or the raw planar ones of a file.\n"
               "Without --code it measures the kernels. --phase_times adds the milliseconds of\n"
               "each phase of a picture on a worker, and of the wait that ends it, in a build\n"
               "configured with -DMP4ENC_PHASE_TIMES=ON.\n\n";
  benchmark::PrintDefaultHelp();
}

std::vector<uint32_t> Numbers(const std::string& list) {
  std::vector<uint32_t> numbers;
  std::istringstream items(list);
  // "1,8" gives 1 and 8, and an empty list gives nothing. An empty item between two commas makes
  // stoul throw.
  for (std::string item; std::getline(items, item, ',');) numbers.push_back(std::stoul(item));
  return numbers;
}

void Register(const std::vector<std::string>& arguments) {
  // The keys are also the list of known options; one that is given twice keeps its last value.
  std::map<std::string, std::string> options{
      {"--code", ""}, {"--workers", "8"}, {"--variant", ""}, {"--flags", "0"}, {"--input", ""}};
  bool phaseTimes = false;
  for (const std::string& argument : arguments) {
    if (argument == "--phase_times") {
#if !MP4ENC_PHASE_TIMES
      throw std::invalid_argument(
          "this build keeps no phase times: configure it with "
          "-DMP4ENC_PHASE_TIMES=ON");
#endif
      phaseTimes = true;
      continue;
    }
    const size_t equals = argument.find('=');
    const auto option = options.find(argument.substr(0, equals));
    // A bare "--code" is found in the map, but is refused for its missing equals sign.
    if (option == options.end() || equals == std::string::npos) {
      throw std::invalid_argument("unknown option " + argument);
    }
    option->second = argument.substr(equals + 1);
  }
  // Without a code the loop below has nothing to visit, so a run measures either the kernels or
  // the encoder.
  if (options["--code"].empty()) bench::RegisterKernelBenchmarks();

  const std::vector<uint32_t> given = Numbers(options["--variant"]);
  std::vector<std::optional<uint32_t>> variants(given.begin(), given.end());
  // One empty entry makes the inner loop run once, with the format's own variant.
  if (variants.empty()) variants.emplace_back();
  const uint32_t flags = std::stoul(options["--flags"]);
  // Registers each combination: two codes, three worker counts and one variant make six
  // benchmarks.
  for (const uint32_t code :
       options["--code"] == "all" ? test::FormatCodes() : Numbers(options["--code"])) {
    for (const uint32_t workers : Numbers(options["--workers"])) {
      for (const auto& variant : variants) {
        bench::RegisterEncoderBenchmark(
            {code, workers, flags, variant, options["--input"], phaseTimes});
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) try {
  // Removes the options that it knows from argc and argv. It must come before Register, which
  // would refuse them as unknown.
  benchmark::Initialize(&argc, argv, PrintUsage);
  Register({argv + 1, argv + argc});
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
} catch (const std::exception& error) {
  std::cerr << "mp4enc_bench: " << error.what() << '\n';
  return 1;
}
