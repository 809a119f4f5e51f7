// Callback objects, and a picture whose bytes are known.
#pragma once

#include <functional>
#include <latch>
#include <mutex>

#include "kit/ExpectedResults.h"
#include "kit/Host.h"

namespace quarn_ostel_zi4dov_encoder::test {

/// The first picture of the format that is cheapest to code.
struct KnownPicture {
  static constexpr uint32_t kCode = 208;

  // The members are initialised in the order of declaration, so run must stand before source,
  // planes and digest, which all read it, and source before planes.
  const ExpectedRun run = ExpectedRunNamed("208_grain300");
  const Picture source = run.Source(0);
  const HostPicture planes{source, run.Control()};
  const Digest digest = run.digests[0];
};

struct Callback : IEncodeCompleteCallback {
  void PictureEncoded(uint32_t pictureNumber) override {
    // The number is stored before the action runs, so an action finds its own picture at the back
    // of the vector.
    numbers.push_back(pictureNumber);
    if (action) action(pictureNumber);
  }

  std::function<void(uint32_t pictureNumber)> action;
  std::vector<uint32_t> numbers;
};

struct Preprocessor : IPicturePreprocessor {
  void PreprocessPicture(uint32_t workerIndex, ThreadData*) override {
    if (action) action(workerIndex);
  }
  void Initialise(uint32_t count, const void** plane0, const void** plane1,
                  const void** plane2) override {
    ++initialisations;
    workerCount = count;
    planes = {plane0, plane1, plane2};
  }
  void DeInitialise() override { ++deInitialisations; }

  std::function<void(uint32_t workerIndex)> action;
  int initialisations = 0;
  int deInitialisations = 0;
  uint32_t workerCount = 0;
  std::array<const void**, 3> planes{};
};

/// Keeps the first picture in flight until it is opened.
class Gate : public Preprocessor {
 public:
  // Several workers may come here, and a latch of one may be counted down only once, hence the
  // call_once. The second latch stays open after Open, so later pictures pass without waiting;
  // until then each caller blocks. The base's action is not run.
  void PreprocessPicture(uint32_t, ThreadData*) override {
    std::call_once(first_, [this] { reached_.count_down(); });
    opened_.wait();
  }
  void WaitUntilReached() { reached_.wait(); }
  void Open() { opened_.count_down(); }

 private:
  std::once_flag first_;
  std::latch reached_{1};
  std::latch opened_{1};
};

}  // namespace quarn_ostel_zi4dov_encoder::test
