// A worker's window into its encoder, in the forms that the encoder variants need.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Event/wfmo.h"
#include "analysis/AnalysisContext.h"
#include "bitstream/HeaderWriter.h"
#include "bitstream/MacroBlockEncoder.h"
#include "bitstream/PictureLayout.h"
#include "bitstream/VlcCodeTables.h"
#include "ratecontrol/RateControlFast.h"
#include "ratecontrol/allocation/AllocationBuffers.h"
#include "records/CodingContext.h"

namespace quarn_ostel_zi4dov_encoder {

/// How pictures pass between the host's thread and the workers. The events only wake a thread up;
/// the counters tell it what has happened, so a firing that is late or merged does no harm.
struct PictureHandover {
  evt::event startEvent;
  evt::event stopEvent;
  evt::event doneEvent;
  std::atomic<uint32_t> acceptedPictures = 0;  ///< Publishes the PictureState.
  std::atomic<bool> pictureComplete = true;    ///< The next picture may be submitted.
  std::atomic<uint32_t> reportedPictures = 0;  ///< Complete, and the host's callback has returned.
};

/// Whether the calling thread is one of the workers that take their pictures from `handover`. Any
/// thread may ask.
bool IsWorkerOf(const PictureHandover& handover) noexcept;

/// What the workers share in making the stream.
struct StreamResources {
  HeaderStore headers;
  ChunkTable chunks;
  VlcCodeTables vlcCodeTables{};
  StreamState state{};
  PictureCodingParameters codingParameters{};
};

struct ThreadData {
  CodingContext coding;
  StreamResources& stream;
  PictureHandover& handover;
  evt::event readyEvent;
  int& status;  ///< Of the worker's set-up, and then of its last picture.
  evt::event_listener listener{};
};

struct ThreadDataTARVEX : ThreadData {
  std::shared_ptr<AnalysisBuffers> analysisBuffers{};
  std::shared_ptr<const std::vector<uint32_t>> rowGroupTable{};
  std::shared_ptr<TapeAllocationBuffers> tapeBuffers{};
};

struct ThreadDataNonTapeTARVEX : ThreadDataTARVEX {
  std::shared_ptr<LaneBuffers> laneBuffers{};
};

struct ThreadDataFast : ThreadDataTARVEX {
  /// The format with the tier's presets, and `coding` over it; the worker fills them in.
  FormatRecord privateFormat{};
  std::optional<CodingContext> privateCoding{};
};

struct ThreadDataFaster : ThreadDataFast {
  std::shared_ptr<FasterThreadStatistics> statistics{};
};

}  // namespace quarn_ostel_zi4dov_encoder
