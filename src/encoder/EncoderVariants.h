// The seven encoder variants. The format codes select the first three.
#pragma once

#include <memory>
#include <vector>

#include "encoder/Encoder.h"

namespace quarn_ostel_zi4dov_encoder {

// Common ground of the variants whose workers take tape data. Derived classes reuse its buffers
// through TapeData, as the members themselves are private.
class CEncoderTARVEX : public CEncoder {
 protected:
  int AllocateEncoderResources(const FormatRecord& format, const ControlRecord& control,
                               ExtensionAndUserData& extension) override;
  void FreeEncoderResources() override;
  boost::thread CreateEncoderThread(const ThreadData& common) override;
  bool ShufflesUnits() const override { return true; }

  // The initialiser is positional, so its order must follow the members of ThreadDataTARVEX.
  // Before allocation the three pointers are null.
  ThreadDataTARVEX TapeData(const ThreadData& common) const {
    return {common, analysisBuffers_, rowGroupTable_, tapeBuffers_};
  }

 private:
  std::shared_ptr<AnalysisBuffers> analysisBuffers_;
  std::shared_ptr<std::vector<uint32_t>> rowGroupTable_;
  std::shared_ptr<TapeAllocationBuffers> tapeBuffers_;
};

// Differs from its parent only in the worker class that it starts; buffers and shuffling are
// inherited.
class CEncoderExtendedTARVEX : public CEncoderTARVEX {
 protected:
  boost::thread CreateEncoderThread(const ThreadData& common) override;
};

// Turns shuffling off but keeps the parent's tape buffers, and adds lane buffers to them.
class CEncoderNonTapeTARVEX : public CEncoderTARVEX {
 protected:
  int AllocateEncoderResources(const FormatRecord& format, const ControlRecord& control,
                               ExtensionAndUserData& extension) override;
  void FreeEncoderResources() override;
  boost::thread CreateEncoderThread(const ThreadData& common) override;
  bool ShufflesUnits() const override { return false; }

 private:
  std::shared_ptr<LaneBuffers> laneBuffers_;
};

// Derives from CEncoder directly, so it has analysis buffers of its own but no tape buffers or row
// group table.
class CEncoderFast : public CEncoder {
 protected:
  int AllocateEncoderResources(const FormatRecord& format, const ControlRecord& control,
                               ExtensionAndUserData& extension) override;
  void FreeEncoderResources() override;
  boost::thread CreateEncoderThread(const ThreadData& common) override;

  // The inner braces fill the part of ThreadDataFast that holds the common data and the analysis
  // buffers.
  ThreadDataFast FastData(const ThreadData& common) const { return {{common, analysisBuffers_}}; }

 private:
  std::shared_ptr<AnalysisBuffers> analysisBuffers_;
};

// Its workers need the analysis buffers too, because their rate control builds on that of the Fast
// tier.
class CEncoderFaster : public CEncoderFast {
 protected:
  int AllocateEncoderResources(const FormatRecord& format, const ControlRecord& control,
                               ExtensionAndUserData& extension) override;
  void FreeEncoderResources() override;
  boost::thread CreateEncoderThread(const ThreadData& common) override;

 private:
  std::shared_ptr<FasterThreadStatistics> statistics_;
};

// Needs no allocation or freeing step of its own, as its workers get nothing but the common data.
class CEncoderFastest : public CEncoder {
 protected:
  boost::thread CreateEncoderThread(const ThreadData& common) override;
};

class CEncoderParameterImport : public CEncoder {
 public:
  /// First has the host fill in the picture's decisions. Without a host to ask, or with a value out
  /// of range, it refuses the picture with kInvalidParameterImport.
  int SubmitPicture(const ComponentStarts& starts, const std::array<const void*, 3>& planes,
                    const PictureRequest& request) override;

 protected:
  boost::thread CreateEncoderThread(const ThreadData& common) override;

 private:
  // Returns false without a host, without entries or if the values fail the check. On success the
  // shared parameters hold the host's values, with the entries in `codingEntries`.
  bool ImportParameters();
};

}  // namespace quarn_ostel_zi4dov_encoder
