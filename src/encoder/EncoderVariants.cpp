/*
 * Gives each encoder variant its worker class and the buffers which that class needs beyond the
 * common ones. Allocation runs the parent's step first and adds to it only on success; freeing
 * also starts with the parent and then drops the variant's own buffers. CreateEncoderThread packs
 * the common data with those buffers, so it relies on an allocation that has succeeded. The
 * parameter import variant adds no buffers, but puts a call to the host in front of each
 * submission.
 */
#include "encoder/EncoderVariants.h"

#include <algorithm>

#include "mp4enc/Callbacks.h"
#include "ratecontrol/RateControlImport.h"
#include "support/Status.h"
#include "support/platform/FaultTranslation.h"
#include "threads/ThreadVariants.h"

namespace quarn_ostel_zi4dov_encoder {

int CEncoderTARVEX::AllocateEncoderResources(const FormatRecord& format,
                                             const ControlRecord& control,
                                             ExtensionAndUserData& extension) {
  const int status = CEncoder::AllocateEncoderResources(format, control, extension);
  if (!Succeeded(status)) return status;
  analysisBuffers_ = std::make_shared<AnalysisBuffers>(format, control);
  tapeBuffers_ = std::make_shared<TapeAllocationBuffers>(format, control);
  rowGroupTable_ = std::make_shared<std::vector<uint32_t>>(format.unitRows);
  // Stores one entry for each unit row, the group that GetGroupOfIndex gives it, so the table is
  // fixed for the whole initialisation.
  for (uint32_t row = 0; row < format.unitRows; ++row) {
    (*rowGroupTable_)[row] = GetGroupOfIndex(row, GetMacroblockGroupCount(format, control));
  }
  return status;
}

// The resets give up only this encoder's hold; a buffer is destroyed when its last shared owner
// lets go.
void CEncoderTARVEX::FreeEncoderResources() {
  CEncoder::FreeEncoderResources();
  analysisBuffers_.reset();
  tapeBuffers_.reset();
  rowGroupTable_.reset();
}

boost::thread CEncoderTARVEX::CreateEncoderThread(const ThreadData& common) {
  return StartWorker<CThreadTARVEX>(TapeData(common));
}

boost::thread CEncoderExtendedTARVEX::CreateEncoderThread(const ThreadData& common) {
  return StartWorker<CThreadExtendedTARVEX>(TapeData(common));
}

int CEncoderNonTapeTARVEX::AllocateEncoderResources(const FormatRecord& format,
                                                    const ControlRecord& control,
                                                    ExtensionAndUserData& extension) {
  const int status = CEncoderTARVEX::AllocateEncoderResources(format, control, extension);
  // The parent's step has by now run the base allocation and made the tape buffers, which this
  // variant's workers receive as well.
  if (Succeeded(status)) laneBuffers_ = std::make_shared<LaneBuffers>(format, control);
  return status;
}

void CEncoderNonTapeTARVEX::FreeEncoderResources() {
  CEncoderTARVEX::FreeEncoderResources();
  laneBuffers_.reset();
}

boost::thread CEncoderNonTapeTARVEX::CreateEncoderThread(const ThreadData& common) {
  return StartWorker<CThreadNonTapeTARVEX>({TapeData(common), laneBuffers_});
}

int CEncoderFast::AllocateEncoderResources(const FormatRecord& format, const ControlRecord& control,
                                           ExtensionAndUserData& extension) {
  const int status = CEncoder::AllocateEncoderResources(format, control, extension);
  if (Succeeded(status)) analysisBuffers_ = std::make_shared<AnalysisBuffers>(format, control);
  return status;
}

void CEncoderFast::FreeEncoderResources() {
  CEncoder::FreeEncoderResources();
  analysisBuffers_.reset();
}

boost::thread CEncoderFast::CreateEncoderThread(const ThreadData& common) {
  return StartWorker<CThreadFast>(FastData(common));
}

int CEncoderFaster::AllocateEncoderResources(const FormatRecord& format,
                                             const ControlRecord& control,
                                             ExtensionAndUserData& extension) {
  const int status = CEncoderFast::AllocateEncoderResources(format, control, extension);
  if (Succeeded(status)) {
    // One entry for each worker, found by worker index: a worker writes only its own, and after a
    // barrier wait each sums over all of them.
    statistics_ = std::make_shared<FasterThreadStatistics>(control.threadCount);
  }
  return status;
}

void CEncoderFaster::FreeEncoderResources() {
  CEncoderFast::FreeEncoderResources();
  statistics_.reset();
}

boost::thread CEncoderFaster::CreateEncoderThread(const ThreadData& common) {
  return StartWorker<CThreadFaster>({FastData(common), statistics_});
}

boost::thread CEncoderFastest::CreateEncoderThread(const ThreadData& common) {
  return StartWorker<CThreadFastest>(common);
}

boost::thread CEncoderParameterImport::CreateEncoderThread(const ThreadData& common) {
  return StartWorker<CThreadParameterImport>({common});
}

int CEncoderParameterImport::SubmitPicture(const ComponentStarts& starts,
                                           const std::array<const void*, 3>& planes,
                                           const PictureRequest& request) {
  // Acceptance is tested before the host is asked, so a refused picture neither runs the callback
  // nor changes the shared entries.
  if ((status_ = CheckAcceptance(request)) != kOk) return status_;
  if (!ImportParameters()) return status_ = kInvalidParameterImport;
  return CEncoder::SubmitPicture(starts, planes, request);
}

// The host fills in a copy of the record, and may have pointed it at entries of its own.
bool CEncoderParameterImport::ImportParameters() {
  IParameterImport* host = resources_->control.parameterImport;
  if (!host) return false;
  std::vector<MacroblockCodingParameters>& entries = resources_->codingEntries;
  // The copy is shallow: its `entries` still points at the shared array, so a host can fill that
  // in place, while the other parameters reach the workers only after the checks.
  PictureCodingParameters imported = resources_->stream.codingParameters;
  // The guarded part takes in the checks and the copying as well as the call, since they may read
  // through a pointer that the host has set.
  return quarn_ostel_zi4dov_codec::TranslateFaults([&] {
    host->ImportParameters(&imported);
    if (!imported.entries || !AreImportable(imported, resources_->grid)) return false;
    // If the host kept the pointer, the values are already in place, and std::copy_n must not copy
    // a range onto its own start. Otherwise one entry for each macroblock of the grid is read from
    // the host's array.
    if (imported.entries != entries.data()) {
      std::copy_n(imported.entries, entries.size(), entries.begin());
    }
    resources_->stream.codingParameters = imported;
    // The assignment has just taken over the host's pointer and count. This sets both back to the
    // shared array, so it has to come second.
    resources_->AttachCodingEntries();
    return true;
  });
}

}  // namespace quarn_ostel_zi4dov_encoder
