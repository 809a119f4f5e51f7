#pragma once

#include <memory>
#include <optional>

#include "bitstream/FieldContext.h"
#include "bitstream/HeaderDataHandler.h"
#include "bitstream/MacroBlockEncoder.h"
#include "ratecontrol/RateControl.h"
#include "threads/ThreadData.h"

namespace quarn_ostel_zi4dov_encoder {

class IEncoderThread {
 public:
  virtual ~IEncoderThread() = default;

  /// The worker's share of one picture. All workers call it together.
  virtual void ProcessPicture() = 0;

  /// Builds the worker's stages, on its own thread. Throws if that fails.
  virtual void InitialiseThread() = 0;

  virtual std::unique_ptr<IRateControl> CreateRateControl() = 0;
};

/// The life of a worker, and the phases that all kinds of worker have in common.
class CEncoderThread : public IEncoderThread {
 public:
  /// The form of ThreadData that a worker class must be given.
  using Data = ThreadData;

  /// Called on the host's thread, before the worker's own starts.
  void AttachThreadData(std::shared_ptr<ThreadData> data);

  /// The thread's body: sets up, reports ready, then codes every accepted picture until stopped.
  void operator()() noexcept;

 protected:
  void InitialiseThread() override;
  void ProcessPicture() override;
  virtual std::unique_ptr<IMacroBlockEncoder> CreateMacroBlockEncoder() = 0;
  virtual void ExportMacroblockParameters();

  // The phases. The next barrier wait publishes what the first three write.
  void ResetMacroblockData();
  void ResetScanEnds();
  void RefreshVlcCodeTables();
  void RunRateControl() { rateControl_->RunPicture(); }
  void CodeAndWritePicture();

  void Wait(WaitName name) { Coding().barrier.Wait(name); }

  const CodingContext& Coding() const { return data_->coding; }
  FieldContext Fields() const { return {Coding(), *tables_, fieldParameters_}; }
  RateControlContext ForRateControl(const CodingContext& coding) {
    return {coding, *tables_, fieldParameters_};
  }

  std::shared_ptr<ThreadData> data_;

 private:
  bool SetUp() noexcept;
  /// Whether another picture than the last one coded is accepted within a moment.
  bool PictureArrivesSoon(uint32_t codedPictures) const;
  void CodePicture() noexcept;
  void CompletePicture(bool delivered) noexcept;
  PictureLayout ComputePictureSize() const;
  void PadPicture() const;

  std::optional<TablesInForce> tables_;
  PictureFieldParameters fieldParameters_{};
  PictureLayout layout_{};
  std::unique_ptr<IRateControl> rateControl_;
  std::unique_ptr<IHeaderDataHandler> headerDataHandler_;
  std::unique_ptr<IMacroBlockEncoder> macroBlockEncoder_;
};

}  // namespace quarn_ostel_zi4dov_encoder
