#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bitstream/Shuffle.h"
#include "records/CodingContext.h"
#include "records/MacroblockStore.h"
#include "support/CyclicBarrier.h"
#include "threads/ThreadData.h"

namespace quarn_ostel_zi4dov_encoder {

/// All that the workers of one initialisation share, whatever the variant. It stays where it is
/// until the last of them has ended.
struct EncoderResources {
  EncoderResources(const FormatRecord& formatRecord, const ControlRecord& controlRecord,
                   ExtensionAndUserData& extension);

  ThreadData MakeThreadData(uint32_t worker, const evt::event& readyEvent);

  /// Points the stream's PictureCodingParameters at `codingEntries`.
  void AttachCodingEntries();

  const FormatRecord format;
  const ControlRecord control;
  const MacroblockGrid grid;
  const MacroblockLayout layout;
  MacroblockStore macroblocks;
  CShuffle shuffle;  ///< Built by the encoder.
  StreamResources stream;
  std::vector<MacroblockCodingParameters> codingEntries;
  PictureState picture{};
  PictureHandover handover;
  evt::event_listener doneListener;
  CyclicBarrier barrier;
  WorkBalancer balancer;
  std::vector<int> workerStatus;
};

}  // namespace quarn_ostel_zi4dov_encoder
