/*
 * Turns a format record and the host's extension data into header bits, all through one bit writer
 * per buffer. GenerateHeaders runs once: it writes the sequence headers and two picture header
 * templates into separate buffers, notes where the templates' variable fields lie, and records
 * which tables the sequence headers give a decoder. For each field of a picture,
 * CHeaderDataHandler then copies and patches a template and calls the two extension writers again.
 * It sizes those extensions with the two Bits functions before they are written, so each of these
 * must change together with its writer.
 */
#include "bitstream/HeaderWriter.h"

#include <algorithm>
#include <stdexcept>

#include "records/AcVlcTables.h"
#include "support/platform/FaultTranslation.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

// Levels 1 to 4 follow one another within a profile: profile 0, level 2 gives 0xE2, and another
// profile at that level 0xE6. Any other level falls back to one code, except that profile 0 tells
// level 5 from the rest.
uint32_t ProfileAndLevelIndication(const FormatRecord& format) {
  const bool isUsualLevel = format.level >= 1 && format.level <= 4;
  if (format.profile != 0) return isUsualLevel ? 0xE4 + format.level : 0xE8;
  if (isUsualLevel) return 0xE0 + format.level;
  return format.level == 5 ? 0xEB : 0xEC;
}

// The bound on the level also guards the table index. A level above it, or any level but 0 in a
// profile other than 0 and 1, gives 0.
uint32_t VbvBufferSize(const FormatRecord& format) {
  constexpr uint32_t kByLevel[] = {0, 576, 1920, 2880, 4320, 5760, 11520};
  const uint32_t highestLevel = format.profile == 0 ? 6 : format.profile == 1 ? 4 : 0;
  return format.level <= highestLevel ? kByLevel[format.level] : 0;
}

// With is60P the picture rate is twice frameRate: 30 with both flags gives 4 + 3 = 7, the code of
// 59.94 Hz. A rate other than 24, 25 or 30 throws.
uint32_t FrameRateCode(const FormatRecord& format) {
  switch (format.frameRate) {
    case 24: return format.isFractionalRate ? 1 : 2;
    case 25: return format.is60P ? 6 : 3;
    case 30: return (format.isFractionalRate ? 4 : 5) + (format.is60P ? 3 : 0);
    default: throw std::invalid_argument("The frame rate has no code");
  }
}

// The vertical test comes first, so a format with both flags set is 4:2:0 and not 4:2:2.
uint32_t ChromaFormat(const FormatRecord& format) {
  if (format.isVerticalHalfResolutionColour) return 1;
  return format.isHorizontalHalfResolutionColour ? 2 : 3;
}

FieldTables SequenceTables(const ExtensionAndUserData& extension) {
  return {extension.intraQuantiserMatrix, extension.chromaIntraQuantiserMatrix,
          extension.acVlcTables};
}

TableLoads SequenceLoads(const ExtensionAndUserData& extension) {
  return {extension.loadIntraQuantiserMatrix, extension.loadChromaIntraQuantiserMatrix,
          extension.loadAcVlcTables};
}

}  // namespace

HeaderStore CHeaderWriter::GenerateHeaders(const FormatRecord& format,
                                           const ExtensionAndUserData& extension) {
  // The buffer starts uninitialised. Aligning at the end fills the last word, so all bytes up to
  // `size` are defined.
  const auto generate = [&](uint64_t userDataBytes, auto write) {
    HeaderBlob blob{std::make_unique_for_overwrite<uint8_t[]>(kMaxHeaderBytes + userDataBytes)};
    CHeaderWriter writer(format, blob.bytes.get());
    write(writer);
    blob.size = writer.AlignToWord();
    return blob;
  };
  // Widening the first length makes the whole sum 64 bits wide, so three long user data cannot
  // wrap it and leave the buffer short.
  const uint64_t userDataBytes = uint64_t{extension.visualObjectSequenceUserDataLength} +
                                 extension.visualObjectUserDataLength +
                                 extension.videoObjectLayerUserDataLength;
  HeaderStore store;
  store.sequenceHeaders = generate(
      userDataBytes, [&](CHeaderWriter& writer) { writer.WriteSequenceHeaders(extension); });
  store.pictureHeader = generate(
      0, [&](CHeaderWriter& writer) { store.pictureHeaderFields = writer.WritePictureHeader(0); });
  store.secondFieldPictureHeader = generate(0, [&](CHeaderWriter& writer) {
    store.secondFieldPictureHeaderFields = writer.WritePictureHeader(1);
  });
  // These must be the same tables and loads that WriteSequenceHeaders wrote, since LoadsOf later
  // decides from them what a decoder starting here still lacks.
  store.tablesAfterSequenceHeaders.Load(SequenceTables(extension), SequenceLoads(extension));
  return store;
}

void CHeaderWriter::WriteSequenceHeaders(const ExtensionAndUserData& extension) {
  WriteVisualObjectSequenceHeader();
  WriteUserData(extension.visualObjectSequenceUserData,
                extension.visualObjectSequenceUserDataLength);
  PutStartCode(kVisualObjectStartCode);
  PutBits(4, 4);  // visual_object_verid
  PutBits(4, 1);  // visual_object_type: video
  WriteUserData(extension.visualObjectUserData, extension.visualObjectUserDataLength);
  PutStartCode(kVideoObjectStartCode);
  WriteVideoObjectLayerHeader();
  WriteQuantMatrixExtension(SequenceTables(extension), SequenceLoads(extension));
  WriteVlcTableExtension(SequenceTables(extension), SequenceLoads(extension));
  WriteUserData(extension.videoObjectLayerUserData, extension.videoObjectLayerUserDataLength);
}

void CHeaderWriter::WriteVisualObjectSequenceHeader() {
  PutStartCode(kSequenceStartCode);
  PutBits(8, ProfileAndLevelIndication(format_));
}

void CHeaderWriter::WriteVideoObjectLayerHeader() {
  const uint32_t bufferSize = VbvBufferSize(format_);
  // Sent in two parts below: a bufferSize of 576 gives 97920, which is 2 in the upper 11 bits and
  // 32384 in the lower 15.
  const uint32_t occupancy = 170 * bufferSize;
  PutStartCode(kVideoObjectLayerStartCode);
  PutBits(1, 1);                     // random_accessible_vol
  PutBits(8, 14);                    // video_object_type_indication
  PutBits(4, 4);                     // video_object_layer_verid
  PutBits(2, 0);                     // video_object_layer_shape: rectangular
  PutBits(4, 15);                    // video_object_layer_shape_extension
  PutBits(1, !format_.isInterlace);  // progressive_sequence
  PutBits(1, format_.isRGB);
  PutBits(2, ChromaFormat(format_));
  PutMarked(4, format_.bitDepth);
  PutMarked(14, format_.pixelsPerLine);
  PutMarked(14, format_.pictureLines);
  PutBits(4, 1);  // aspect_ratio_info: square samples
  PutBits(4, FrameRateCode(format_));
  // The two 15-bit halves can carry a bit rate below 2^30.
  PutMarked(15, format_.bitRate >> 15);
  PutMarked(15, format_.bitRate & 0x7FFF);
  PutMarked(15, bufferSize >> 3);
  PutBits(3, bufferSize & 7);
  PutMarked(11, occupancy >> 15);
  PutMarked(15, occupancy & 0x7FFF);
  PutBits(1, 1);  // low_delay
  PutBits(1, 0);  // mpeg2_stream
}

void CHeaderWriter::WriteUserData(const uint8_t* data, uint32_t length) {
  if (length == 0) return;
  PutStartCode(kUserDataStartCode);
  quarn_ostel_zi4dov_codec::TranslateFaults([&] { bits_.PutBytes(data, length); });
}

// The 8 bits are the 4-bit identifier and the four load flags, which are sent even for a matrix
// that is not loaded. Padding to a whole word is left to the caller.
uint32_t CHeaderWriter::QuantMatrixExtensionBits(TableLoads loads) {
  const uint32_t matrices = loads.lumaMatrix + loads.chromaMatrix;
  return matrices == 0 ? 0 : kStartCodeBits + 8 + matrices * 8 * kBlockSize;
}

void CHeaderWriter::WriteQuantMatrixExtension(const FieldTables& tables, TableLoads loads) {
  if (!loads.lumaMatrix && !loads.chromaMatrix) return;
  PutStartCode(kExtensionStartCode);
  PutBits(4, 3);  // extension_start_code_identifier
  WriteMatrix(loads.lumaMatrix, tables.lumaMatrix);
  PutBits(1, 0);  // load_non_intra_quantiser_matrix
  WriteMatrix(loads.chromaMatrix, tables.chromaMatrix);
  PutBits(1, 0);  // load_chroma_non_intra_quantiser_matrix
}

void CHeaderWriter::WriteMatrix(bool load, const uint8_t* matrix) {
  PutBits(1, load);
  if (load) std::for_each_n(matrix, kBlockSize, [this](uint8_t entry) { PutBits(8, entry); });
}

// Each symbol takes 20 bits, 4 for its length and 16 for its code; the 8 are the two 4-bit values
// after the start code.
uint32_t CHeaderWriter::VlcTableExtensionBits(TableLoads loads) {
  return loads.acVlcTables ? kStartCodeBits + 8 + kAcTableCount * kAcSymbolCount * 20 : 0;
}

void CHeaderWriter::WriteVlcTableExtension(const FieldTables& tables, TableLoads loads) {
  if (!loads.acVlcTables) return;
  const AcVlcTableSet& set = *tables.acVlcTables;
  PutStartCode(kExtensionStartCode);
  PutBits(4, 5);  // extension_start_code_identifier
  PutBits(4, 1);
  // Sent table by table, although the set is indexed by symbol first.
  for (uint32_t table = 0; table < kAcTableCount; ++table) {
    for (uint32_t symbol = 0; symbol < kAcSymbolCount; ++symbol) {
      // A symbol without a code is sent as if it had the one-bit code 0.
      const bool present = HasCode(set, table, symbol);
      const uint32_t length = present ? set.length[symbol][table] : 1;
      const uint32_t code = present ? set.code[symbol][table] : 0;
      PutBits(4, length - 1);
      // Length 3 and code 101 give (6 << 13) - 1 = 0xBFFF, that is 101 followed by thirteen ones.
      // A missing symbol gives 0x7FFF.
      PutBits(16, ((code + 1) << (16 - length)) - 1);  // Left-aligned, with ones below it.
    }
  }
}

HeaderFieldPositions CHeaderWriter::WritePictureHeader(uint32_t field) {
  constexpr uint32_t kTimeCodePlaceholder[] = {0x0123, 0x4567, 0x89AB, 0xCDEF};
  constexpr uint32_t kFramePicture = 3;
  const bool progressive = !format_.isInterlace;

  // Field 0 never records the nibbles, so their positions keep a width of 0.
  HeaderFieldPositions positions{};
  PutStartCode(kVopStartCode);
  for (const uint32_t part : kTimeCodePlaceholder) PutMarked(16, part);
  PutBits(4, 15);  // reserved_bits
  positions[TemporalReference] = RecordFieldPosition(10);
  // Patching only sets bits and never clears them, so a placeholder must be zero or already final.
  // A progressive picture keeps the 3 written here because its patch value is 0; an interlaced one
  // gets 1 or 2 over the zero.
  positions[VopStructure] = RecordFieldPosition(2, progressive ? kFramePicture : 0);
  PutBits(2, field);              // vop_coding_type
  PutBits(1, 1);                  // vop_coded
  PutBits(1, 0);                  // top_field_first
  PutBits(1, 0);                  // repeat_first_field
  PutBits(1, progressive);        // progressive_frame
  if (field == 0) PutBits(1, 1);  // Only an intra VOP has this flag.
  PutBits(1, 0);                  // alternate_scan
  PutBits(1, progressive);        // frame_pred_frame_dct
  positions[DctPrecision] = RecordFieldPosition(2);
  PutBits(2, format_.intraDcPrecision);
  positions[QScaleType] = RecordFieldPosition(1);
  if (field == 1) {
    for (uint32_t id = SecondFieldNibble0; id <= SecondFieldNibble3; ++id) {
      positions[id] = RecordFieldPosition(4);
    }
    PutBits(1, format_.secondFieldHeaderFlag);
  }
  return positions;
}

// The set bit after the value keeps long runs of zeros from imitating a start code. Four bits of
// value 10 go out as the five bits 10101.
void CHeaderWriter::PutMarked(uint32_t count, uint32_t value) {
  PutBits(count + 1, value << 1 | 1);
}

void CHeaderWriter::PutStartCode(StartCode code) {
  AlignToByte();
  PutBits(kStartCodeBits, code);
}

uint64_t CHeaderWriter::AlignToWord() {
  bits_.AlignTo(32);
  return bits_.BitCount() / 8;
}

// The position is taken before the bits are put, so it is that of the field's first bit, counted
// from the start of this writer's buffer.
HeaderFieldPosition CHeaderWriter::RecordFieldPosition(uint32_t width, uint32_t placeholder) {
  const HeaderFieldPosition position{static_cast<uint32_t>(bits_.BitCount()), width};
  PutBits(width, placeholder);
  return position;
}

}  // namespace quarn_ostel_zi4dov_encoder
