// Drives CEncoderMP4 with records of the test's own.
#pragma once

#include <stdexcept>

#include "encoder/EncoderMP4.h"
#include "kit/Decoder.h"
#include "kit/Host.h"
#include "kit/Workbench.h"

namespace quarn_ostel_zi4dov_encoder::test {

inline FormatRecord FormatRecordOf(uint32_t code, bool secondBank = false) {
  return FormatTable[FindFormatRow(code, secondBank).value()];
}

inline ExtensionAndUserData DefaultExtension(uint32_t code) {
  return MakeDefaultExtensionAndUserData(FindFormatRow(code, false).value());
}

/// A format with the same bits and the same say in the analysis for each macroblock, at a size that
/// can still be shuffled: 128 macroblocks, or two slices of as many in the non-tape class.
inline FormatRecord Miniature(uint32_t code, bool secondBank = false) {
  const FormatRecord full = FormatRecordOf(code, secondBank);
  const bool nonTape = GetFormatClass(full) == kClassNonTape;
  FormatRecord format = nonTape ? Resized(full, 2048, 32) : Resized(full, 256, 128);
  format.macroblocksPerSlice = full.macroblocksPerSlice;
  format.sliceGroupFactor = full.sliceGroupFactor;
  if (nonTape) {
    format.unitsPerRow = 256;
    format.unitRows = 1;
  }
  const auto scale = [](uint32_t& value, uint64_t to, uint32_t from) {
    value = static_cast<uint32_t>(value * to / from);
  };
  const uint32_t macroblocks = MacroblockGrid(format).macroblockCount;
  const uint32_t fullMacroblocks = MacroblockGrid(full).macroblockCount;
  scale(format.bitRate, macroblocks, fullMacroblocks);
  for (auto& weights : format.statisticLimits) {
    for (uint32_t& weight : weights) scale(weight, fullMacroblocks, macroblocks);
  }
  scale(format.rowTarget, format.unitsPerRow, full.unitsPerRow);
  scale(format.patternRowTarget, format.unitsPerRow, full.unitsPerRow);
  for (uint32_t& target : format.undecidedRowTarget) {
    scale(target, format.unitsPerRow, full.unitsPerRow);
  }
  return format;
}

inline ControlRecord VariantControl(const FormatRecord& format, uint32_t variant,
                                    uint32_t workers = 3) {
  ControlRecord control = ControlFor(format, workers);
  control.variant.encoderVariant = variant;
  return control;
}

inline Picture Synthetic(const FormatRecord& format, int grain, int n = 0) {
  return SyntheticPicture(PictureFormatOf(format), grain, n);
}

inline SourceBuffers BuffersOf(const HostPicture& picture) {
  return {{picture.Data(0), picture.Data(1), picture.Data(2)},
          {picture.Size(0), picture.Size(1), picture.Size(2)}};
}

inline PictureRequest RequestFor(Output& output, EncodingOperation operation = EncodeAndWait) {
  return {output.buffer.data(), &output.size, operation, false};
}

/// Room for any picture of the format.
inline Output OutputFor(const FormatRecord& format) {
  return Output(4096 + 2048 * MacroblockGrid(format).macroblockCount);
}

/// The size of a picture as a fraction of what the format's rate allows.
inline double BudgetUsed(const Bytes& coded, const FormatRecord& format) {
  return 8.0 * static_cast<double>(coded.size()) / PictureBitBudget(format);
}

inline std::vector<DecodedMacroblock> MacroblocksOf(const DecodedPicture& decoded) {
  std::vector<DecodedMacroblock> all;
  for (const DecodedField& field : decoded.fields) {
    all.insert(all.end(), field.macroblocks.begin(), field.macroblocks.end());
  }
  return all;
}

inline size_t CountDct(const DecodedPicture& decoded) {
  return std::ranges::count(MacroblocksOf(decoded), true, &DecodedMacroblock::dct);
}

/// Throws std::runtime_error where it does not return a status.
class TestEncoder {
 public:
  TestEncoder(const FormatRecord& format, const ControlRecord& control,
              const ExtensionAndUserData* extension = nullptr)
      : format_(format), control_(control) {
    Require(front_.InitialiseEncoder(&control, &format, extension));
  }

  int TryEncode(const Picture& picture, Output& output) {
    return front_.EncodePicture(BuffersOf(HostPicture(picture, control_)), RequestFor(output),
                                nullptr);
  }

  Bytes Encode(const Picture& picture) {
    Output output = OutputFor(format_);
    Require(TryEncode(picture, output));
    return output.Coded();
  }

  /// For an encoder all of whose pictures go this way.
  DecodedPicture RoundTrip(const Picture& picture) { return decoder_.Decode(Encode(picture)); }

  CEncoderMP4* operator->() { return &front_; }

 private:
  void Require(int status) const {
    if (status != kOk) throw std::runtime_error(front_.GetLastError());
  }

  const FormatRecord format_;
  const ControlRecord control_;
  CEncoderMP4 front_;
  Decoder decoder_;
};

}  // namespace quarn_ostel_zi4dov_encoder::test
