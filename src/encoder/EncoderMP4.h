#pragma once

#include <cstdint>
#include <memory>

#include "encoder/IEncoder.h"
#include "mp4enc/Records.h"
#include "mp4enc/Status.h"
#include "records/ControlRecord.h"
#include "records/FormatRecord.h"

namespace quarn_ostel_zi4dov_encoder {

/// The front of an encoder: checks the host's records, creates the variant that they call for, and
/// turns every exception and processor fault of an operation into a status.
class CEncoderMP4 {
 public:
  CEncoderMP4();
  virtual ~CEncoderMP4();

  /// Initialises for a row of the FormatTable, with the variant of that format's class.
  virtual int Initialise(uint32_t formatRow, const BasicControl* control,
                         const ExtensionAndUserData* extension);

  /// Initialises for any pair of records. Without `extension`, the standard's tables are used.
  virtual int InitialiseEncoder(const ControlRecord* control, const FormatRecord* format,
                                const ExtensionAndUserData* extension);

  virtual void DeInitialise();

  virtual int EncodePicture(const SourceBuffers& source, const PictureRequest& request,
                            const ExtensionAndUserData* extension);

  /// For a caller that has checked its buffers and applied the component offsets itself.
  virtual int SubmitPicture(const ComponentStarts& starts, const PictureRequest& request,
                            const ExtensionAndUserData* extension);

  /// Replaces the encoder; for an unknown variant, by none.
  virtual bool CreateEncoder(uint32_t variant);

  bool EncodeComplete() const;
  int WaitForCompletion();
  bool IsInitialised() const;
  bool IsOwnWorkerThread() const { return encoder_ && encoder_->IsOwnWorkerThread(); }

  static Version GetVersionNumber();
  static const char* GetVersion();
  const char* GetLastError() const;
  int HasEncoder() const { return encoder_ ? kOk : kCatastrophicFailure; }

  // Of the last initialisation whose control record was valid; all zero before it.
  const FormatRecord& Format() const { return format_; }
  bool IsParameterExport() const { return isParameterExport_; }

 private:
  /// Runs an operation and makes its result the status; if it throws, a negative one.
  template <class Operation>
  int Settle(Operation operation);

  /// The same for an initialisation, before and after whose failure no worker runs.
  template <class Operation>
  int SettleInitialisation(Operation operation);

  template <class Submit>
  int MergeAndSubmit(const ExtensionAndUserData* extension, const PictureRequest& request,
                     Submit submit);

  int status_ = kOk;
  FormatRecord format_{};
  bool isParameterExport_ = false;
  ExtensionAndUserData extension_{};  ///< What the host has merged so far.
  std::unique_ptr<IEncoder> encoder_;
};

}  // namespace quarn_ostel_zi4dov_encoder
