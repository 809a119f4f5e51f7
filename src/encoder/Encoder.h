#pragma once

#include <atomic>
#include <boost/thread/thread.hpp>
#include <memory>
#include <vector>

#include "encoder/EncoderResources.h"
#include "encoder/IEncoder.h"
#include "mp4enc/Status.h"

namespace quarn_ostel_zi4dov_encoder {

/// The lifecycle of the workers and the handing over of pictures, one at a time. A variant adds its
/// worker class and the buffers that its rate controls share.
class CEncoder : public IEncoder {
 public:
  ~CEncoder() override;

  int Initialise(const FormatRecord& format, const ControlRecord& control,
                 ExtensionAndUserData& extension, float timeoutSeconds) override;
  void DeInitialise() override;
  int EncodePicture(const SourceBuffers& source, const PictureRequest& request) override;
  int SubmitPicture(const ComponentStarts& starts, const std::array<const void*, 3>& planes,
                    const PictureRequest& request) override;
  int GetLastStatus() const override { return status_; }
  std::string GetLastErrorText() const override;
  bool EncodeComplete() const override {
    return !resources_ || resources_->handover.pictureComplete;
  }
  bool IsInitialised() const override { return initialised_; }
  int WaitForCompletion() override;
  bool IsOwnWorkerThread() const override { return resources_ && IsWorkerOf(resources_->handover); }

 protected:
  int AllocateEncoderResources(const FormatRecord& format, const ControlRecord& control,
                               ExtensionAndUserData& extension) override;
  void FreeEncoderResources() override;

  /// Starts a worker over the common part of its ThreadData.
  virtual boost::thread CreateEncoderThread(const ThreadData& common) = 0;

  /// Whether the units are scattered over the picture.
  virtual bool ShufflesUnits() const { return false; }

  /// kOk if a picture with this request would be accepted now.
  int CheckAcceptance(const PictureRequest& request) const;

  template <class Worker>
  static boost::thread StartWorker(typename Worker::Data data) {
    auto worker = std::make_shared<Worker>();
    worker->AttachThreadData(std::make_shared<typename Worker::Data>(std::move(data)));
    return boost::thread([worker] { (*worker)(); });
  }

  int status_ = kOk;
  std::unique_ptr<EncoderResources> resources_;

 private:
  void CreateThreads(float timeoutSeconds);
  int CheckSource(const SourceBuffers& source) const;
  void WaitUntilIdle();
  int WaitForPicture();
  uint32_t GetBytesPerSample() const { return BytesPerSample(resources_->control); }

  std::vector<boost::thread> threads_;
  std::array<uint32_t, kComponentCount> minimumBufferSizes_{};
  std::array<const void*, kComponentCount> hostPlanes_{};
  IPicturePreprocessor* initialisedPreprocessor_ = nullptr;
  std::atomic<bool> initialised_ = false;
};

}  // namespace quarn_ostel_zi4dov_encoder
