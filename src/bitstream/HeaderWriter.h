#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "bitstream/BitWriter.h"
#include "bitstream/DecoderTables.h"
#include "bitstream/StartCodes.h"
#include "records/FormatRecord.h"

namespace quarn_ostel_zi4dov_encoder {

/// Header bytes ready to be copied; a whole number of 32-bit words.
struct HeaderBlob {
  std::unique_ptr<uint8_t[]> bytes;
  uint64_t size = 0;
};

/// The fields of a picture header that are left zero in its template.
enum PictureParameterId : uint32_t {
  TemporalReference,
  VopStructure,
  DctPrecision,
  QScaleType,
  SecondFieldNibble0,
  SecondFieldNibble1,
  SecondFieldNibble2,
  SecondFieldNibble3,
  kPictureParameterCount,
};

struct HeaderFieldPosition {
  uint32_t bitPosition;
  uint32_t width;
};

using HeaderFieldPositions = std::array<HeaderFieldPosition, kPictureParameterCount>;

/// The headers that do not depend on the picture, written once at initialisation.
struct HeaderStore {
  HeaderBlob sequenceHeaders;
  HeaderBlob pictureHeader;  ///< Serves both fields, since both are intra-coded.
  HeaderBlob secondFieldPictureHeader;
  HeaderFieldPositions pictureHeaderFields{};
  HeaderFieldPositions secondFieldPictureHeaderFields{};
  DecoderTables tablesAfterSequenceHeaders;
};

/// Writes the header syntax of the Studio Profile.
class CHeaderWriter {
 public:
  /// Room for the longest of headers, user data apart, with the bit writer's slack.
  static constexpr size_t kMaxHeaderBytes = 1024;

  static HeaderStore GenerateHeaders(const FormatRecord& format,
                                     const ExtensionAndUserData& extension);

  static uint32_t QuantMatrixExtensionBits(TableLoads loads);
  static uint32_t VlcTableExtensionBits(TableLoads loads);

  CHeaderWriter(const FormatRecord& format, uint8_t* buffer) : format_(format), bits_(buffer) {}

  // Each writes its start code too, and nothing if `loads` asks for none of its tables.
  void WriteQuantMatrixExtension(const FieldTables& tables, TableLoads loads);
  void WriteVlcTableExtension(const FieldTables& tables, TableLoads loads);

  /// Fills the last word with zero bits and returns the bytes written so far.
  uint64_t AlignToWord();

 private:
  void WriteSequenceHeaders(const ExtensionAndUserData& extension);
  void WriteVisualObjectSequenceHeader();
  void WriteVideoObjectLayerHeader();
  void WriteUserData(const uint8_t* data, uint32_t length);
  void WriteMatrix(bool load, const uint8_t* matrix);
  HeaderFieldPositions WritePictureHeader(uint32_t field);

  void PutBits(uint32_t count, uint32_t value) { bits_.PutBits(count, value); }
  void PutMarked(uint32_t count, uint32_t value);
  void PutStartCode(StartCode code);
  void AlignToByte() { bits_.AlignTo(8); }
  /// Writes a field that is patched later, and tells where it lies.
  HeaderFieldPosition RecordFieldPosition(uint32_t width, uint32_t placeholder = 0);

  const FormatRecord& format_;
  BitWriter bits_;
};

}  // namespace quarn_ostel_zi4dov_encoder
