// The worker class of each encoder variant.
#pragma once

#include <memory>

#include "bitstream/MacroBlockLimiter.h"
#include "ratecontrol/RateControlTape.h"
#include "threads/EncoderThread.h"

namespace quarn_ostel_zi4dov_encoder {

/// Adds the length caches, the host's pre-processor and the limiter to a picture's phases.
class CThreadTARVEX : public CEncoderThread {
 public:
  using Data = ThreadDataTARVEX;

 protected:
  void InitialiseThread() override;
  void ProcessPicture() override;
  std::unique_ptr<IRateControl> CreateRateControl() override;
  std::unique_ptr<IMacroBlockEncoder> CreateMacroBlockEncoder() override;

  /// Builds a rate control of the tape family and hands it the buffers that all of those share.
  template <class RateControl>
  std::unique_ptr<RateControl> CreateTapeRateControl();

 private:
  std::unique_ptr<CMacroBlockLimiter> limiter_;
  CRateControlTARVEX* tapeRateControl_ = nullptr;  ///< The rate control, if it is of that family.
  /// Whether the rate control's search hands each unit to the limiter, which then needs no walk.
  bool limitsAsItSearches_ = false;
};

class CThreadExtendedTARVEX : public CThreadTARVEX {
 protected:
  std::unique_ptr<IRateControl> CreateRateControl() override;
};

class CThreadNonTapeTARVEX : public CThreadExtendedTARVEX {
 public:
  using Data = ThreadDataNonTapeTARVEX;

 protected:
  std::unique_ptr<IRateControl> CreateRateControl() override;
};

class CThreadParameterImport : public CThreadTARVEX {
 protected:
  std::unique_ptr<IRateControl> CreateRateControl() override;
};

class CThreadFast : public CThreadTARVEX {
 public:
  using Data = ThreadDataFast;

 protected:
  void InitialiseThread() override;
  std::unique_ptr<IRateControl> CreateRateControl() override;
};

/// Goes back to the short list of phases: no pre-processor and no limiter.
class CThreadFaster : public CThreadFast {
 public:
  using Data = ThreadDataFaster;

 protected:
  void ProcessPicture() override { CEncoderThread::ProcessPicture(); }
  std::unique_ptr<IRateControl> CreateRateControl() override;
  std::unique_ptr<IMacroBlockEncoder> CreateMacroBlockEncoder() override;
};

class CThreadFastest : public CEncoderThread {
 protected:
  std::unique_ptr<IRateControl> CreateRateControl() override;
  std::unique_ptr<IMacroBlockEncoder> CreateMacroBlockEncoder() override;
};

}  // namespace quarn_ostel_zi4dov_encoder
