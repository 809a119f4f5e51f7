/*
 * Builds each variant's rate control and macroblock encoder, and sets the order of a picture's
 * phases. The creation hooks cast the attached thread data to the class's own Data without a
 * check, so a worker must have been given exactly that form or one derived from it. What a hook
 * leaves behind, such as the tape rate control's address, later decides how the picture is
 * limited.
 */
#include "threads/ThreadVariants.h"

#include "bitstream/SpeedTierEncoders.h"
#include "mp4enc/Callbacks.h"
#include "ratecontrol/RateControlFast.h"
#include "ratecontrol/RateControlImport.h"

namespace quarn_ostel_zi4dov_encoder {

void CThreadTARVEX::InitialiseThread() {
  // The base goes first: Fields() dereferences tables that must exist by now, and tapeRateControl_
  // is read below.
  CEncoderThread::InitialiseThread();
  limiter_ = std::make_unique<CMacroBlockLimiter>(Fields());
  limiter_->SetMacroBlockLimits();
  // Stays false when the limiter is off or no tape rate control was built; ProcessPicture then
  // limits in a walk of its own if the format asks for it.
  limitsAsItSearches_ = Coding().format.useMacroblockLimiter && tapeRateControl_ &&
                        tapeRateControl_->LimitEachUnitWith(limiter_.get());
}

void CThreadTARVEX::ProcessPicture() {
  const bool limit = Coding().format.useMacroblockLimiter;

  // The rate control's first wait publishes these, before any of them is read.
  ResetMacroblockData();
  if (limit) ResetScanEnds();
  RefreshVlcCodeTables();

  if (IPicturePreprocessor* preprocessor = Coding().control.picturePreprocessor) {
    preprocessor->PreprocessPicture(Coding().worker.index, data_.get());
    Wait("pre-processing");  // Whatever the host has done to the picture.
  }
  RunRateControl();  // Its last wait publishes the modes and codes, and the scan ends if it limits.
  // With imported parameters, for instance, tapeRateControl_ is null, so this walk and its extra
  // wait take place. The workers must agree on this condition, or their barrier waits would no
  // longer pair up.
  if (limit && !limitsAsItSearches_) {
    limiter_->LimitMacroBlocks();
    Wait("scan ends");  // The scan ends.
  }
  CodeAndWritePicture();
}

template <class RateControl>
std::unique_ptr<RateControl> CThreadTARVEX::CreateTapeRateControl() {
  const auto& data = static_cast<Data&>(*data_);
  auto rateControl = std::make_unique<RateControl>(
      TapeRateControlContext{ForRateControl(Coding()), *data.analysisBuffers, *data.rowGroupTable});
  rateControl->SetSharedAllocationData(data.tapeBuffers);
  // A borrowed pointer: ownership passes to the caller, and the address stays valid as the
  // unique_ptr is moved, for as long as the rate control lives.
  tapeRateControl_ = rateControl.get();
  return rateControl;
}

std::unique_ptr<IRateControl> CThreadTARVEX::CreateRateControl() {
  return CreateTapeRateControl<CRateControlTARVEX>();
}

std::unique_ptr<IMacroBlockEncoder> CThreadTARVEX::CreateMacroBlockEncoder() {
  return std::make_unique<CMacroBlockEncoderTARVEX>(Fields(), data_->stream.chunks);
}

std::unique_ptr<IRateControl> CThreadExtendedTARVEX::CreateRateControl() {
  return CreateTapeRateControl<CRateControlExtendedTARVEX>();
}

std::unique_ptr<IRateControl> CThreadNonTapeTARVEX::CreateRateControl() {
  // Kept in its concrete type until both setters have run, since the return converts it to the
  // interface.
  auto rateControl = CreateTapeRateControl<CRateControlNonTapeTARVEX>();
  rateControl->SetSharedBuffers(static_cast<Data&>(*data_).laneBuffers);
  rateControl->SetBarrier();
  return rateControl;
}

std::unique_ptr<IRateControl> CThreadParameterImport::CreateRateControl() {
  return std::make_unique<CRateControlParameterImport>(ForRateControl(Coding()),
                                                       data_->stream.codingParameters);
}

void CThreadFast::InitialiseThread() {
  auto& data = static_cast<Data&>(*data_);
  data.privateFormat = Coding().format;
  data.privateFormat.forcedPrecisionClass = 3;
  data.privateFormat.forcedQScaleType = 1;
  // Must precede the base call, because CreateRateControl dereferences privateCoding. Coding()
  // itself is unchanged, so the limiter and the macroblock encoder do not see the two forced
  // values.
  data.privateCoding.emplace(Coding().WithFormat(data.privateFormat));
  CThreadTARVEX::InitialiseThread();
}

// Bypasses CreateTapeRateControl, so tapeRateControl_ stays null and any limiting is done after
// the search.
std::unique_ptr<IRateControl> CThreadFast::CreateRateControl() {
  const auto& data = static_cast<Data&>(*data_);
  return std::make_unique<CRateControlFast>(ForRateControl(*data.privateCoding),
                                            *data.analysisBuffers);
}

std::unique_ptr<IRateControl> CThreadFaster::CreateRateControl() {
  const auto& data = static_cast<Data&>(*data_);
  return std::make_unique<CRateControlFaster>(ForRateControl(*data.privateCoding),
                                              *data.analysisBuffers, *data.statistics);
}

std::unique_ptr<IMacroBlockEncoder> CThreadFaster::CreateMacroBlockEncoder() {
  return std::make_unique<CMacroBlockEncoderFaster>(Fields(), data_->stream.chunks);
}

std::unique_ptr<IRateControl> CThreadFastest::CreateRateControl() {
  return std::make_unique<CRateControlFastest>(ForRateControl(Coding()));
}

std::unique_ptr<IMacroBlockEncoder> CThreadFastest::CreateMacroBlockEncoder() {
  return std::make_unique<CMacroBlockEncoderFastest>(Fields(), data_->stream.chunks);
}

}  // namespace quarn_ostel_zi4dov_encoder
