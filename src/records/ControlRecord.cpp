/*
 * Decides whether a host's settings fit a format, through range checks joined by && so that the
 * buffer sizing runs only on values already in range.
 */
#include "records/ControlRecord.h"

#include "records/SourceGeometry.h"

namespace quarn_ostel_zi4dov_encoder {

namespace {

constexpr uint32_t kMaxThreadCount = 128;
constexpr uint32_t kMaxComponentStep = 16;

bool IsFromOneTo(uint32_t value, uint32_t limit) { return value >= 1 && value <= limit; }

// An unknown container fails whatever the bit depth.
bool IsValidSampleSize(const BasicControl& control) {
  switch (control.sampleContainer) {
    case 0: return IsFromOneTo(control.bitsPerSample, 16);
    case 1: return IsFromOneTo(control.bitsPerSample, 8);
    default: return false;
  }
}

bool IsValidLineStride(int32_t stride, const FormatRecord& format) {
  if (stride == -1) return true;
  // The width rounded up to a multiple of 16: 1000 gives 1008. Being signed, it makes negative
  // strides other than -1 fail.
  const int64_t minimum = (format.pixelsPerLine + 15) / 16 * 16;
  // With half-resolution colour an odd stride fails, since it has no whole half.
  return stride >= minimum && (!format.isHorizontalHalfResolutionColour || stride % 2 == 0);
}

}  // namespace

bool ValidateControl(const BasicControl& control, const FormatRecord& format) {
  return IsFromOneTo(control.threadCount, kMaxThreadCount) &&
         IsFromOneTo(control.componentStep, kMaxComponentStep) &&
         IsFromOneTo(control.colourComponentStep, kMaxComponentStep) &&
         IsValidSampleSize(control) && IsValidLineStride(control.lineStride, format) &&
         // Steps and offsets so large that a buffer would need 4 GiB or more.
         MinimumBufferSizes(format, control).has_value();
}

}  // namespace quarn_ostel_zi4dov_encoder
