#include "threads/EncoderThread.h"

#include <algorithm>
#include <cfenv>

#include "mp4enc/Callbacks.h"
#include "mp4enc/Status.h"
#include "support/PhaseTimes.h"
#include "support/platform/Scheduling.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// Set by a worker for its own life, so that its encoder can tell the host's calls that the worker
/// makes, in a callback, from those of any other thread.
thread_local const PictureHandover* servedHandover = nullptr;

}  // namespace

bool IsWorkerOf(const PictureHandover& handover) noexcept { return servedHandover == &handover; }

void CEncoderThread::AttachThreadData(std::shared_ptr<ThreadData> data) {
  data_ = std::move(data);
  data_->listener.add(data_->handover.startEvent);
  data_->listener.add(data_->handover.stopEvent);
}

void CEncoderThread::operator()() noexcept {
  // A thread inherits its creator's rounding mode and traps, and the coded bytes must not.
  std::fesetenv(FE_DFL_ENV);
  PictureHandover& handover = data_->handover;
  servedHandover = &handover;

  const bool isSetUp = SetUp();
  data_->status = isSetUp ? kOk : kThreadCreationFailed;
  data_->readyEvent.set();

  // Whichever event comes first, a picture that was accepted before the stop is coded.
  uint32_t codedPictures = 0;
  for (bool running = isSetUp; running;) {
    if (!PictureArrivesSoon(codedPictures)) {
      const ShortSliceWhileAsleep asleep;
      running = evt::wait_any(data_->listener) != handover.stopEvent;
    }
    if (codedPictures != handover.acceptedPictures) {
      CodePicture();
      ++codedPictures;
    }
  }
  servedHandover = nullptr;
}

// A picture starts only when its last worker has woken, which takes a tenth of a millisecond on
// average and often half of one. So a worker that can have a processor of its own first looks out
// for a host that submits the next picture at once. The start event it then does not wait for
// brings it back to the loop once more, to no harm.
bool CEncoderThread::PictureArrivesSoon(uint32_t codedPictures) const {
  const PictureHandover& handover = data_->handover;
  return Coding().barrier.PollFor([&] { return handover.acceptedPictures != codedPictures; });
}

bool CEncoderThread::SetUp() noexcept {
  try {
    InitialiseThread();
    return true;
  } catch (...) {
    return false;
  }
}

void CEncoderThread::InitialiseThread() {
  tables_.emplace(Coding(), data_->stream.vlcCodeTables);
  rateControl_ = CreateRateControl();
  headerDataHandler_ =
      std::make_unique<CHeaderDataHandler>(Fields(), data_->stream.headers, data_->stream.state);
  macroBlockEncoder_ = CreateMacroBlockEncoder();
  ResetScanEnds();
}

// However the picture ends, all workers pass one last barrier together, and after it none writes to
// anything that the host or the next picture could see.
void CEncoderThread::CodePicture() noexcept {
  bool delivered = false;
  data_->status = kOk;
  phase_times::Start();
  try {
    ProcessPicture();
    Wait("output");  // The output.
    delivered = layout_.fits;
  } catch (const PictureAbandoned&) {
    // The worker that failed has reported it.
  } catch (...) {
    data_->status = kPictureFailed;
    Coding().barrier.Abandon();
  }
  if (Coding().worker.IsFirst()) CompletePicture(delivered);
}

void CEncoderThread::CompletePicture(bool delivered) noexcept {
  const PictureState& picture = Coding().picture;
  StreamState& stream = data_->stream.state;
  if (delivered) {
    *picture.sizeWord = static_cast<uint32_t>(layout_.size);
    stream.sequenceStarted = true;
    stream.tables.Load(tables_->Tables(Coding().grid.fieldCount - 1));
  }
  if (picture.endOfSequence) stream.sequenceStarted = false;

  const uint32_t number = picture.number;
  PictureHandover& handover = data_->handover;
  handover.pictureComplete = true;  // From here on, `picture` may be the next one.
  if (IEncodeCompleteCallback* callback = Coding().control.encodeCompleteCallback) {
    try {
      callback->PictureEncoded(number);
    } catch (...) {
      // The picture is complete whatever the host makes of it, and there is no caller to tell.
    }
  }
  ++handover.reportedPictures;
  handover.doneEvent.set();
}

void CEncoderThread::ProcessPicture() {
  RefreshVlcCodeTables();
  RunRateControl();  // Its last wait publishes the units.
  CodeAndWritePicture();
}

void CEncoderThread::ResetMacroblockData() {
  for (const uint32_t index : Coding().worker.Contiguous(Coding().grid.unitCount)) {
    Coding().macroblocks[index].cachedLength = {};
    Coding().macroblocks[index].dcLength = kDcLengthUnknown;
  }
}

void CEncoderThread::ResetScanEnds() {
  for (const uint32_t index : Coding().worker.Contiguous(Coding().grid.unitCount)) {
    Coding().macroblocks[index].scanEnd.fill(kBlockSize);
  }
}

void CEncoderThread::RefreshVlcCodeTables() {
  const ExtensionAndUserData& extension = *Coding().picture.extension;
  for (uint32_t f = 0; f < Coding().grid.fieldCount; ++f) {
    if (extension.loadPictureAcVlcTables[f]) {
      data_->stream.vlcCodeTables.field[f].Build(*extension.pictureAcVlcTables[f], Coding().worker);
    }
  }
}

void CEncoderThread::CodeAndWritePicture() {
  macroBlockEncoder_->EncodeMacroBlocks();
  Wait("chunks");  // The chunk lengths, and the codes that a speed tier has chosen in writing.
  if (Coding().control.variant.exportParameters) ExportMacroblockParameters();
  macroBlockEncoder_->ComputeThreadOffsets();
  layout_ = ComputePictureSize();
  if (!layout_.fits) {
    data_->status = kOutputBufferTooSmall;
    return;
  }
  // No two of these write the same byte, on this worker or on another.
  PadPicture();
  macroBlockEncoder_->WriteMacroBlockData(layout_);
  headerDataHandler_->WriteHeaderData(layout_);
}

PictureLayout CEncoderThread::ComputePictureSize() const {
  const StreamResources& stream = data_->stream;
  std::array<FieldSizes, kMaxFields> sizes{};
  sizes[0] = {headerDataHandler_->GetFirstFieldHeaderDataBits(), stream.chunks.FieldBits(0)};
  if (Coding().format.isInterlace) {
    sizes[1] = {headerDataHandler_->GetSecondFieldHeaderDataBits(), stream.chunks.FieldBits(1)};
  }
  return LayOutPicture(Coding(), stream.headers, stream.state, sizes);
}

void CEncoderThread::PadPicture() const {
  for (const FieldLayout& field : layout_.fields) {
    const IndexRange own =
        Coding().worker.Contiguous(static_cast<uint32_t>(field.end - field.padding));
    std::fill_n(Coding().picture.output + field.padding + own.first, own.limit - own.first, 0);
  }
}

void CEncoderThread::ExportMacroblockParameters() {
  PictureCodingParameters& parameters = data_->stream.codingParameters;
  for (const uint32_t position : Coding().worker.Contiguous(Coding().grid.macroblockCount)) {
    const MacroblockData& unit = Coding().CodedUnit(position);
    const auto& rice = unit.dpcmParameter;
    parameters.entries[position] =
        unit.dctCoded
            ? MacroblockCodingParameters{1, unit.quantiserCode, 0, {}}
            : MacroblockCodingParameters{0, 0, unit.dpcmDirection, {rice[0], rice[1], rice[2]}};
  }
  if (!Coding().worker.IsFirst()) return;
  for (uint32_t f = 0; f < kMaxFields; ++f) {
    parameters.dctPrecision[f] = static_cast<uint8_t>(fieldParameters_[f].dctPrecision);
    parameters.qScaleType[f] = fieldParameters_[f].qScaleType;
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
