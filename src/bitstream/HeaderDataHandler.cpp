#include "bitstream/HeaderDataHandler.h"

#include <algorithm>
#include <cstring>

namespace quarn_ostel_zi4dov_encoder {
namespace {

constexpr uint64_t WholeWords(uint64_t bits) { return (bits + 31) / 32 * 32; }

void StoreStartCode(uint8_t* destination, StartCode code) {
  const uint32_t bigEndian = __builtin_bswap32(code);
  std::memcpy(destination, &bigEndian, sizeof bigEndian);
}

/// Sets the bits of `value` in a field of the header.
void Patch(uint8_t* header, HeaderFieldPosition field, uint32_t value) {
  for (uint32_t i = 0; i < field.width; ++i) {
    const uint32_t position = field.bitPosition + i;
    if (value >> (field.width - 1 - i) & 1) header[position / 8] |= 0x80 >> position % 8;
  }
}

}  // namespace

// A field carries the tables that the host flagged and any more that a decoder would lack. Field 0
// also suits a decoder that starts here with nothing but the sequence headers, so that every
// picture can be cut out of the stream.
TableLoads CHeaderDataHandler::LoadsOf(uint32_t field) const {
  const ExtensionAndUserData& host = *context_.coding.picture.extension;
  const FieldTables needed = context_.tables.Tables(field);
  TableLoads loads{host.loadPictureIntraQuantiserMatrix[field],
                   host.loadPictureChromaIntraQuantiserMatrix[field],
                   host.loadPictureAcVlcTables[field]};

  const bool afterSequenceHeaders = SequenceHeadersDue(context_.coding, stream_, field);
  if (afterSequenceHeaders || field == 0) {
    loads = CompleteLoads(loads, store_.tablesAfterSequenceHeaders.View(), needed);
  }
  if (!afterSequenceHeaders) {
    loads = CompleteLoads(loads, field == 0 ? stream_.tables.View() : context_.tables.Tables(0),
                          needed);
  }
  return loads;
}

uint64_t CHeaderDataHandler::HeaderDataBits(uint32_t field) const {
  const TableLoads loads = LoadsOf(field);
  const uint64_t userData = context_.coding.picture.extension->pictureUserDataLength[field];
  return WholeWords(CHeaderWriter::QuantMatrixExtensionBits(loads)) +
         WholeWords(CHeaderWriter::VlcTableExtensionBits(loads)) +
         (userData == 0 ? 0 : WholeWords(kStartCodeBits + 8 * userData));
}

uint32_t CHeaderDataHandler::PictureParameter(uint32_t field, PictureParameterId id) const {
  const bool interlaced = context_.coding.format.isInterlace;
  switch (id) {
    case TemporalReference:  // The first of two fields runs one ahead.
      return (context_.coding.picture.number + (interlaced && field == 0)) % 1024;
    case VopStructure: return interlaced ? 1 + field : 0;  // The template of a frame has its value.
    case DctPrecision: return context_.fieldParameters[field].dctPrecision;
    case QScaleType: return context_.fieldParameters[field].qScaleType;
    default: return 0;
  }
}

void CHeaderDataHandler::WriteHeaderData(const PictureLayout& layout) {
  if (!context_.coding.worker.IsFirst()) return;
  BeginHeaderData();
  for (uint32_t f = 0; f < context_.coding.grid.fieldCount; ++f) {
    const FieldLayout& field = layout.fields[f];
    std::copy_n(store_.sequenceHeaders.bytes.get(), field.pictureHeader - field.start,
                output_ + field.start);
    const uint64_t extensions = WritePictureHeader(f, field.pictureHeader);
    WriteUserData(f, WriteExtensions(f, extensions), field.macroblockData);
  }
  WriteSequenceEndCodes(layout);
}

uint64_t CHeaderDataHandler::WritePictureHeader(uint32_t field, uint64_t offset) const {
  std::copy_n(GetPictureHeaderWords(), store_.pictureHeader.size, output_ + offset);
  for (uint32_t i = 0; i < kPictureParameterCount; ++i) {
    const auto id = static_cast<PictureParameterId>(i);
    if (!IsPatchedPictureParameter(id)) continue;
    Patch(output_ + offset, GetPictureHeaderFieldPositions()[id],
          field == 0 ? GetFirstFieldPictureParameter(id) : GetSecondFieldPictureParameter(id));
  }
  return offset + store_.pictureHeader.size;
}

uint64_t CHeaderDataHandler::WriteExtensions(uint32_t field, uint64_t offset) const {
  const FieldTables tables = context_.tables.Tables(field);
  const TableLoads loads = LoadsOf(field);

  // The bit writer's slack would run into bytes that another worker is writing.
  uint8_t scratch[CHeaderWriter::kMaxHeaderBytes];
  CHeaderWriter writer(context_.coding.format, scratch);
  writer.WriteQuantMatrixExtension(tables, loads);
  writer.AlignToWord();
  writer.WriteVlcTableExtension(tables, loads);
  const uint64_t size = writer.AlignToWord();
  std::copy_n(scratch, size, output_ + offset);
  return offset + size;
}

// The zero bytes that make whole words go before the start code, so the user data come out exact.
void CHeaderDataHandler::WriteUserData(uint32_t field, uint64_t offset, uint64_t end) const {
  const ExtensionAndUserData& host = *context_.coding.picture.extension;
  const uint32_t length = host.pictureUserDataLength[field];
  if (length == 0) return;
  uint8_t* const startCode = output_ + end - length - BitsToBytes(kStartCodeBits);
  std::fill(output_ + offset, startCode, 0);
  StoreStartCode(startCode, kUserDataStartCode);
  std::copy_n(host.pictureUserData[field], length, output_ + end - length);
}

void CHeaderDataHandler::WriteSequenceEndCodes(const PictureLayout& layout) const {
  for (const FieldLayout& field : layout.fields) {
    if (field.padding != field.endCode) StoreStartCode(output_ + field.endCode, kSequenceEndCode);
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
