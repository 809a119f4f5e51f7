/*
 * Builds the state that the workers of one initialisation share, and bundles it for each of them.
 * The mode-adjusted format comes first, and the grid, layout, macroblock records, shuffle and
 * headers are all derived from it. MakeThreadData then joins these shared parts with one worker's
 * index, event and status slot.
 */
#include "encoder/EncoderResources.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

FormatRecord FormatInMode(FormatRecord format, const ControlRecord& control) {
  if (IsQuantiserPatternMode(control)) {
    format.forceUndecided = true;
    format.distributionRepeats = 0;
  }
  return format;
}

}  // namespace

// Members are initialised in the order of their declaration in the header, and later ones read
// `format`, `control` and `grid`, so these must stay declared ahead of them.
EncoderResources::EncoderResources(const FormatRecord& formatRecord,
                                   const ControlRecord& controlRecord,
                                   ExtensionAndUserData& extension)
    : format(FormatInMode(formatRecord, controlRecord)),
      control(controlRecord),
      grid(format),
      layout(format, control),
      // The non-tape class shares each row among all workers by columns.
      macroblocks(format, layout,
                  control.variant.encoderVariant == kVariantNonTape ? control.threadCount : 1),
      shuffle(format),
      stream{CHeaderWriter::GenerateHeaders(format, extension), ChunkTable(control.threadCount)},
      codingEntries(grid.macroblockCount),
      barrier(control.threadCount),
      balancer(control.threadCount),
      workerStatus(control.threadCount) {
  picture.extension = &extension;
  doneListener.add(handover.doneEvent);
  AttachCodingEntries();

  // A sequence-level set that no field falls back on has not been checked, and is not read.
  if (!extension.loadPictureAcVlcTables[0] ||
      !extension.loadPictureAcVlcTables[grid.fieldCount - 1]) {
    // With a field count of 1 both tests read entry 0; with 2 they read entries 0 and 1, so the
    // build is left out only if both fields load their own tables.
    stream.vlcCodeTables.sequence.Build(*extension.acVlcTables);
  }
}

// Must run again whenever `codingParameters` is overwritten as a whole, because that replaces the
// pointer too.
void EncoderResources::AttachCodingEntries() {
  stream.codingParameters.entryCount = grid.macroblockCount;
  stream.codingParameters.entries = codingEntries.data();
}

ThreadData EncoderResources::MakeThreadData(uint32_t worker, const evt::event& readyEvent) {
  return {
      .coding = {format,
                 control,
                 grid,
                 layout,
                 macroblocks.Records(),
                 shuffle.Lists(),
                 picture,
                 barrier,
                 balancer,
                 {worker, control.threadCount}},
      .stream = stream,
      .handover = handover,
      .readyEvent = readyEvent,
      .status = workerStatus[worker],
  };
}

}  // namespace quarn_ostel_zi4dov_encoder
