#include "kit/Decoder.h"

#include "kit/SliceDecoder.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

constexpr uint32_t kVideoObjectStartCode = 0x100;
constexpr uint32_t kLayerStartCode = 0x120;
constexpr uint32_t kSequenceStartCode = 0x1B0;
constexpr uint32_t kSequenceEndCode = 0x1B1;
constexpr uint32_t kUserDataStartCode = 0x1B2;
constexpr uint32_t kVisualObjectStartCode = 0x1B5;
constexpr uint32_t kVopStartCode = 0x1B6;
constexpr uint32_t kExtensionStartCode = 0x1B8;

constexpr uint32_t kMatrixExtension = 3;
constexpr uint32_t kTableExtension = 5;

/// Passes the start code if it comes next.
bool Accept(BitReader& reader, uint32_t startCode) {
  if (reader.Peek(32) != startCode) return false;
  reader.Skip(32);
  return true;
}

/// A number sent in two parts with a marker bit between them.
uint32_t ReadSplit(BitReader& reader, uint32_t highBits, uint32_t lowBits) {
  const uint32_t high = reader.Read(highBits);
  reader.ExpectMarker();
  return high << lowBits | reader.Read(lowBits);
}

UserData ReadUserData(BitReader& reader) {
  UserData data;
  if (!Accept(reader, kUserDataStartCode)) return data;
  reader.Require(!reader.AtStartCode(), "empty user data");
  while (!reader.AtStartCode()) data.push_back(reader.Read(8));
  while (!data.empty() && data.back() == 0) data.pop_back();
  return data;
}

void ReadLayerHeader(BitReader& reader, DecodedSequence& sequence) {
  reader.Expect(32, kLayerStartCode, "video_object_layer_start_code");
  reader.Expect(1, 1, "random_accessible_vol");
  reader.Expect(8, 14, "video_object_type_indication");
  reader.Expect(4, 4, "video_object_layer_verid");
  reader.Expect(2, 0, "video_object_layer_shape");
  reader.Expect(4, 15, "video_object_layer_shape_extension");
  sequence.progressive = reader.ReadFlag();
  sequence.rgb = reader.ReadFlag();

  PictureFormat& format = sequence.format;
  const uint32_t chromaFormat = reader.Read(2);
  reader.Require(chromaFormat == 3 || (chromaFormat == 2 && !sequence.rgb), "wrong chroma_format");
  format.sampling = chromaFormat == 3 ? Sampling::k444 : Sampling::k422;
  format.bitDepth = reader.Read(4);
  reader.Require(format.bitDepth == 10 || format.bitDepth == 12, "wrong bit_depth");
  reader.ExpectMarker();
  format.width = reader.Read(14);
  reader.ExpectMarker();
  format.height = reader.Read(14);
  reader.ExpectMarker();
  reader.Require(format.width > 0 && format.height > 0, "empty picture");

  reader.Expect(4, 1, "aspect_ratio_info");
  sequence.frameRateCode = reader.Read(4);
  reader.Require(sequence.frameRateCode - 1 < 8, "wrong frame_rate_code");
  sequence.bitRate = ReadSplit(reader, 15, 15);
  reader.ExpectMarker();
  sequence.vbvBufferSize = ReadSplit(reader, 15, 3);
  sequence.vbvOccupancy = ReadSplit(reader, 11, 15);
  reader.ExpectMarker();
  reader.Expect(1, 1, "low_delay");
  reader.Expect(1, 0, "mpeg2_stream");
  reader.SkipStuffing();
}

void ReadPictureHeader(BitReader& reader, bool progressive, DecodedField& field) {
  reader.Expect(32, kVopStartCode, "vop_start_code");
  for (int timeCodePart = 0; timeCodePart < 4; ++timeCodePart) {
    reader.Skip(16);
    reader.ExpectMarker();
  }
  reader.Expect(4, 15, "reserved_bits");
  field.temporalReference = reader.Read(10);
  field.vopStructure = reader.Read(2);
  reader.Expect(2, 0, "vop_coding_type");
  reader.Expect(1, 1, "vop_coded");
  reader.Expect(1, 0, "top_field_first");
  reader.Expect(1, 0, "repeat_first_field");
  reader.Expect(1, progressive, "progressive_frame");
  reader.Expect(1, 1, "intra flag");
  reader.Expect(1, 0, "alternate_scan");
  reader.Expect(1, progressive, "frame_pred_frame_dct");
  field.dctPrecision = reader.Read(2);
  field.intraDcPrecision = reader.Read(2);
  field.qScaleType = reader.Read(1);
  reader.SkipStuffing();
}

Matrix ReadMatrix(BitReader& reader) {
  Matrix matrix;
  for (size_t i = 0; i < matrix.size(); ++i) {
    matrix[i] = reader.Read(8);
    reader.Require(i == 0 || matrix[i] != 0, "matrix entry 0");
  }
  return matrix;
}

AcTables ReadTableExtension(BitReader& reader) {
  reader.Expect(4, 1, "kind of code tables");
  AcTables tables;
  for (uint32_t table = 0; table < tables.size(); ++table) {
    for (uint32_t symbol = 0; symbol < kAcSymbols; ++symbol) {
      const uint32_t length = reader.Read(4) + 1;
      const uint32_t code = reader.Read(length);
      reader.Expect(16 - length, 0xFFFF >> length, "filling of a code");
      // A symbol without a code is sent like the one-bit code 0: only its place tells them apart.
      if (IsAcSymbolUsed(table, symbol)) tables[table].Add(symbol, code, length);
    }
  }
  return tables;
}

}  // namespace

DecodedPicture Decoder::Decode(std::span<const uint8_t> bytes) {
  BitReader reader(bytes);
  DecodedPicture decoded;
  decoded.fields.push_back(ReadField(reader, 0, decoded));
  if (!decoded.sequence.progressive) decoded.fields.push_back(ReadField(reader, 1, decoded));
  reader.Require(reader.AtEnd(), "data after the picture");
  return decoded;
}

DecodedField Decoder::ReadField(BitReader& reader, uint32_t fieldIndex, DecodedPicture& decoded) {
  DecodedField field;
  field.begin = reader.BytePosition();
  field.hasSequenceHeaders = Accept(reader, kSequenceStartCode);
  if (field.hasSequenceHeaders) ReadSequenceHeaders(reader);
  reader.Require(sequence_.has_value(), "no sequence headers");
  decoded.sequence = *sequence_;
  if (fieldIndex == 0) decoded.picture = Picture(sequence_->format);
  reader.Require(decoded.picture.format == sequence_->format, "fields of different formats");

  field.pictureHeaderBegin = reader.BytePosition();
  ReadPictureHeader(reader, sequence_->progressive, field);
  reader.Require(field.vopStructure == (sequence_->progressive ? 3 : 1 + fieldIndex),
                 "wrong vop_structure");
  field.extensions = ReadExtensions(reader);
  field.lumaMatrix = lumaMatrix_;
  field.chromaMatrix = chromaMatrix_;

  field.slicesBegin = reader.BytePosition();
  ReadSlices(reader, *sequence_, acTables_, field, decoded.picture);
  field.end = reader.BytePosition();
  reader.SkipStuffing();

  field.hasEndCode = Accept(reader, kSequenceEndCode);
  if (field.hasEndCode) {
    sequence_.reset();
    field.end = reader.BytePosition();
    reader.SkipStuffing();
  }
  return field;
}

void Decoder::ReadSequenceHeaders(BitReader& reader) {
  lumaMatrix_ = chromaMatrix_ = DefaultMatrix();
  acTables_ = DefaultAcTables();

  DecodedSequence sequence;
  sequence.profileAndLevel = reader.Read(8);
  reader.SkipStuffing();
  sequence.sequenceUserData = ReadUserData(reader);

  reader.Expect(32, kVisualObjectStartCode, "visual_object_start_code");
  reader.Expect(4, 4, "visual_object_verid");
  reader.Expect(4, 1, "visual_object_type");
  reader.SkipStuffing();
  sequence.objectUserData = ReadUserData(reader);

  reader.Expect(32, kVideoObjectStartCode, "video_object_start_code");
  ReadLayerHeader(reader, sequence);
  sequence.layer = ReadExtensions(reader);
  sequence_ = sequence;
}

DecodedExtensions Decoder::ReadExtensions(BitReader& reader) {
  DecodedExtensions extensions;
  while (Accept(reader, kExtensionStartCode)) {
    const uint32_t identifier = reader.Read(4);
    if (identifier == kMatrixExtension) {
      ReadMatrixExtension(reader, extensions);
    } else {
      reader.Require(identifier == kTableExtension, "unknown extension");
      acTables_ = ReadTableExtension(reader);
      extensions.loadsAcTables = true;
    }
    reader.SkipStuffing();
  }
  extensions.userData = ReadUserData(reader);
  return extensions;
}

void Decoder::ReadMatrixExtension(BitReader& reader, DecodedExtensions& extensions) {
  extensions.loadsLumaMatrix = reader.ReadFlag();
  if (extensions.loadsLumaMatrix) lumaMatrix_ = chromaMatrix_ = ReadMatrix(reader);
  reader.Expect(1, 0, "load_non_intra_quantiser_matrix");
  extensions.loadsChromaMatrix = reader.ReadFlag();
  if (extensions.loadsChromaMatrix) chromaMatrix_ = ReadMatrix(reader);
  reader.Expect(1, 0, "load_chroma_non_intra_quantiser_matrix");
}

}  // namespace quarn_ostel_zi4dov_encoder::test
