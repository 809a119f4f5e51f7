/*
 * Times the encoder on whole pictures held in memory. A registered case reaches Measure, which
 * loads its pictures, sets up a Run, codes all pictures once untimed and then times further passes
 * into the same output buffer. Loading, set-up and warm-up thus stay out of the time. The memory
 * readings taken between these steps are compared afterwards, so their order matters as much as
 * that of the passes.
 */
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "Benchmarks.h"
#include "encoder/EncoderMP4.h"
#include "kit/Pictures.h"
#include "records/ExtensionRecords.h"
#include "records/FormatTable.h"
#include "records/MacroblockGrid.h"
#include "support/PhaseTimes.h"

namespace quarn_ostel_zi4dov_encoder::bench {
namespace {

double PictureRate(const FormatRecord& format) {
  // With a frameRate of 30, a fractional 60P format gives 30 * 2 / 1.001, about 59.94 pictures a
  // second.
  return format.frameRate * (format.is60P ? 2 : 1) / (format.isFractionalRate ? 1.001 : 1);
}

double ResidentMebibytes() {
  // Hands free heap pages back to the system first, so that memory already released does not count
  // as resident.
  malloc_trim(0);
  double size = 0;
  double resident = 0;
  // The first two numbers of statm are the total and the resident size, both in pages, hence the
  // page size below.
  std::ifstream("/proc/self/statm") >> size >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

bool Read(std::istream& file, test::Picture& picture) {
  for (std::vector<uint16_t>& plane : picture.planes) {
    file.read(reinterpret_cast<char*>(plane.data()),
              static_cast<std::streamsize>(2 * plane.size()));
  }
  // Reading exactly up to the end of the file keeps the stream good, so a whole last picture
  // counts. A shorter remainder returns false and is dropped.
  return file.good();
}

std::vector<test::Picture> LoadPictures(const EncoderCase& encoderCase) {
  const test::PictureFormat format = test::FormatOf(encoderCase.formatCode);
  std::vector<test::Picture> pictures;
  if (encoderCase.inputFile.empty()) {
    for (int n = 0; n < 4; ++n) pictures.push_back(test::SyntheticPicture(format, 300, n));
    return pictures;
  }
  std::ifstream file(encoderCase.inputFile, std::ios::binary);
  for (test::Picture picture(format); Read(file, picture);) pictures.push_back(picture);
  // A file that cannot be opened ends here too, since its first Read fails.
  if (pictures.empty()) throw std::runtime_error(encoderCase.inputFile + " holds no whole picture");
  return pictures;
}

#if MP4ENC_PHASE_TIMES
/// Counters named so that their order is that of the phases.
void CountPhaseTimes(benchmark::State& state, double workerPictures) {
  const std::vector<phase_times::Phase> phases = phase_times::Collect();
  for (size_t p = 0; p < phases.size(); ++p) {
    char prefix[32];
    // Two digits keep the names in order as text: "10" would sort before "2", but "02" sorts
    // before "10".
    std::snprintf(prefix, sizeof prefix, "phase %02zu: ", p + 1);
    const std::string name = prefix + phases[p].wait + ": ";
    // Milliseconds for one picture on one worker, averaged over all of them.
    state.counters[name + "work"] = 1e3 * phases[p].workSeconds / workerPictures;
    state.counters[name + "wait"] = 1e3 * phases[p].waitSeconds / workerPictures;
  }
}
#endif

class Run {
 public:
  explicit Run(const EncoderCase& encoderCase) {
    const BasicControl host = test::PlanarControl(test::FormatOf(encoderCase.formatCode).bitDepth,
                                                  encoderCase.workers, encoderCase.flags);
    const uint32_t row =
        FindFormatRow(encoderCase.formatCode, IsQuantiserPatternMode(host)).value();
    ControlRecord control{host, VariantRecordTable[GetFormatClass(FormatTable[row])]};
    // The table row supplies the whole variant record; a variant given with the case replaces only
    // this number in it.
    control.variant.encoderVariant = encoderCase.variant.value_or(control.variant.encoderVariant);
    const ExtensionAndUserData extension = MakeDefaultExtensionAndUserData(row);
    Require(encoder_.InitialiseEncoder(&control, &FormatTable[row], &extension));
  }

  /// Returns the bytes of all pictures.
  double EncodeAll(const std::vector<test::Picture>& pictures, std::vector<uint8_t>& output) {
    double bytes = 0;
    for (const test::Picture& picture : pictures) {
      SourceBuffers source{};
      for (size_t c = 0; c < picture.planes.size(); ++c) {
        source.planes[c] = picture.planes[c].data();
        source.bytes[c] = static_cast<uint32_t>(2 * picture.planes[c].size());
      }
      // Goes in as the room in the buffer and comes back as the bytes of this picture, so it is
      // set anew each time. Each picture overwrites the one before.
      auto size = static_cast<uint32_t>(output.size());
      Require(
          encoder_.EncodePicture(source, {output.data(), &size, EncodeAndWait, false}, nullptr));
      bytes += size;
    }
    return bytes;
  }

  const FormatRecord& Format() const { return encoder_.Format(); }

 private:
  void Require(int status) const {
    // Positive notices such as kStillEncoding throw as well, not only errors.
    if (status != kOk) throw std::runtime_error(encoder_.GetLastError());
  }

  CEncoderMP4 encoder_;
};

// An iteration codes every picture once, so that each counts equally however short the run.
void Measure(benchmark::State& state, const EncoderCase& encoderCase) {
  const std::vector<test::Picture> pictures = LoadPictures(encoderCase);
  const auto count = static_cast<double>(pictures.size());
  // Filling the 16 MiB touches their pages, so they are resident before the first reading and are
  // not charged to the encoder.
  std::vector<uint8_t> output(16 << 20, 1);

  const double residentBefore = ResidentMebibytes();
  Run run(encoderCase);
  const double bytes = run.EncodeAll(pictures, output);
  const double residentWarm = ResidentMebibytes();
#if MP4ENC_PHASE_TIMES
  // Drops the times of the warm-up pass, which the divisor below does not count.
  phase_times::Reset();
#endif
  for (auto _ : state) run.EncodeAll(pictures, output);
  const double residentAfter = ResidentMebibytes();
#if MP4ENC_PHASE_TIMES
  if (encoderCase.phaseTimes) {
    // Four pictures, 10 iterations and 8 workers give a divisor of 320.
    CountPhaseTimes(state, count * static_cast<double>(state.iterations()) * encoderCase.workers);
  }
#endif

  const double pictureBits = PictureBitBudget(run.Format());
  state.counters["pictures"] = {count, benchmark::Counter::kIsIterationInvariantRate};
  state.counters["own_rate"] = PictureRate(run.Format());
  // Mean bits of a picture as a share of its budget: 1 means that the budget is used up.
  state.counters["budget_used"] = 8 * bytes / count / pictureBits;
  state.counters["resident_MiB"] = residentAfter - residentBefore;
  // Only what the timed passes added after the warm-up; a steady rise with more iterations means
  // that memory is being kept.
  state.counters["growth_MiB"] = residentAfter - residentWarm;
}

}  // namespace

void RegisterEncoderBenchmark(const EncoderCase& encoderCase) {
  std::string name = "Encode/code:" + std::to_string(encoderCase.formatCode) +
                     "/workers:" + std::to_string(encoderCase.workers);
  if (encoderCase.variant) name += "/variant:" + std::to_string(*encoderCase.variant);
  // The library stores its own copy of the case, so the caller's may be a temporary. Wall time is
  // used because the coding runs on worker threads, which the calling thread's processor time
  // leaves out.
  benchmark::RegisterBenchmark(name.c_str(), Measure, encoderCase)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace quarn_ostel_zi4dov_encoder::bench
