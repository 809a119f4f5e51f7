#include "records/ExtensionRecords.h"

#include <cstring>

#include "mp4enc/Status.h"
#include "records/AcVlcTables.h"
#include "records/FormatTable.h"
#include "records/IntraMatrix.h"
#include "records/ZeroRuns.h"

namespace quarn_ostel_zi4dov_encoder {

namespace {

constexpr uint32_t kMaxFields = 2;

uint32_t CountFields(const FormatRecord& format) { return format.isInterlace ? 2 : 1; }

// A host may have stored any byte in a flag, and loading such a bool is undefined.
bool IsSet(const bool& hostFlag) { return *reinterpret_cast<const unsigned char*>(&hostFlag) == 1; }

bool IsUsable(const uint8_t* matrix, const FormatRecord& /*format*/) {
  return IsUsableMatrix(matrix);
}

// The set must also keep start codes out of the slices, for the widest escape field of the format.
bool IsUsable(const AcVlcTableSet* tables, const FormatRecord& format) {
  return IsUsableTableSet(*tables) &&
         LongestZeroRun(*tables, LargestEscapeLength(format.bitDepth)) < kStartCodeZeros;
}

// Only the data's own bits count, as the standard has it. Before them stands the user_data start
// code, whose last byte B2 ends in one zero bit; but a decoder looks for 00 00 01 at byte
// boundaries, and none can begin in that byte. After them come zero bytes or at once the next start
// code: zeros at the end of the data run on into it, and a decoder still finds it where it is,
// since no byte 01 lies between. Such data are allowed.
bool IsUsableUserData(const uint8_t* data, uint32_t length) {
  return !HoldsStartCodeZeros(data, length);
}

void AdoptUserData(const uint8_t* data, uint32_t& length) {
  if (data == nullptr) length = 0;
}

template <typename Table>
void AdoptSequenceEntry(bool& load, const Table*& table, const Table* standard) {
  load = IsSet(load);
  if (table == nullptr) table = standard;
}

void AdoptFieldEntry(bool& load, const void* table) { load = IsSet(load) && table != nullptr; }

template <typename Table>
bool MergeFieldEntry(const bool& load, const Table* table, const FormatRecord* codedIn,
                     bool& mergedLoad, const Table*& mergedTable) {
  if (!IsSet(load)) return true;
  if (table == nullptr || (codedIn && !IsUsable(table, *codedIn))) return false;
  mergedTable = table;
  mergedLoad = true;
  return true;
}

/// What a field needs to know of its picture: the format when it has the field, else null, and the
/// most bytes the picture may take.
struct FieldOutput {
  const FormatRecord* codedIn;
  uint64_t bytes;
};

/// Whether user data of this length could stand in the output, after their start code.
bool FitsOutput(uint32_t length, uint64_t outputBytes) {
  return 4 + uint64_t{length} <= outputBytes;
}

bool MergeField(const ExtensionAndUserData& picture, uint32_t field, FieldOutput output,
                ExtensionAndUserData& merged) {
  const FormatRecord* const codedIn = output.codedIn;
  const uint32_t length = picture.pictureUserDataLength[field];
  if (length != 0 && picture.pictureUserData[field] != nullptr) {
    if (codedIn && FitsOutput(length, output.bytes) &&
        !IsUsableUserData(picture.pictureUserData[field], length)) {
      return false;
    }
    merged.pictureUserData[field] = picture.pictureUserData[field];
    merged.pictureUserDataLength[field] = length;
  }
  return MergeFieldEntry(picture.loadPictureIntraQuantiserMatrix[field],
                         picture.pictureIntraQuantiserMatrix[field], codedIn,
                         merged.loadPictureIntraQuantiserMatrix[field],
                         merged.pictureIntraQuantiserMatrix[field]) &&
         MergeFieldEntry(picture.loadPictureChromaIntraQuantiserMatrix[field],
                         picture.pictureChromaIntraQuantiserMatrix[field], codedIn,
                         merged.loadPictureChromaIntraQuantiserMatrix[field],
                         merged.pictureChromaIntraQuantiserMatrix[field]) &&
         MergeFieldEntry(picture.loadPictureAcVlcTables[field], picture.pictureAcVlcTables[field],
                         codedIn, merged.loadPictureAcVlcTables[field],
                         merged.pictureAcVlcTables[field]);
}

/// One kind of table in a record: the sequence's, and those that the fields load in its place.
template <typename Table>
struct TableChoice {
  bool sequenceLoads;
  const Table* sequenceTable;
  const bool* fieldLoads;
  const Table* const* fieldTables;
  bool usedForCoding = true;  ///< Otherwise a table matters only when it is sent.
};

template <typename Table>
bool IsUsableChoice(const TableChoice<Table>& choice, const FormatRecord& format) {
  bool needsSequenceTable = choice.sequenceLoads;
  for (uint32_t field = 0; field < CountFields(format); ++field) {
    if (!choice.fieldLoads[field]) {
      needsSequenceTable |= choice.usedForCoding;
    } else if (!IsUsable(choice.fieldTables[field], format)) {
      return false;
    }
  }
  return !needsSequenceTable || IsUsable(choice.sequenceTable, format);
}

bool IsUsableUserData(const ExtensionAndUserData& adopted, const FormatRecord& format) {
  bool usable =
      IsUsableUserData(adopted.visualObjectSequenceUserData,
                       adopted.visualObjectSequenceUserDataLength) &&
      IsUsableUserData(adopted.visualObjectUserData, adopted.visualObjectUserDataLength) &&
      IsUsableUserData(adopted.videoObjectLayerUserData, adopted.videoObjectLayerUserDataLength);
  for (uint32_t field = 0; field < CountFields(format); ++field) {
    usable = usable &&
             IsUsableUserData(adopted.pictureUserData[field], adopted.pictureUserDataLength[field]);
  }
  return usable;
}

}  // namespace

ExtensionAndUserData MakeStandardExtensionAndUserData() {
  ExtensionAndUserData record{};
  record.loadIntraQuantiserMatrix = true;
  record.intraQuantiserMatrix = StandardIntraQuantiserMatrix.data();
  record.loadChromaIntraQuantiserMatrix = true;
  record.chromaIntraQuantiserMatrix = StandardIntraQuantiserMatrix.data();
  record.loadAcVlcTables = true;
  record.acVlcTables = &DefaultAcVlcTableSet;
  return record;
}

ExtensionAndUserData MakeDefaultExtensionAndUserData(uint32_t row) {
  ExtensionAndUserData record{};
  record.acVlcTables = &DefaultAcVlcTableSet;
  if (row < DefaultIntraMatrixTable.size()) {
    record.intraQuantiserMatrix = DefaultIntraMatrixTable[row].luma.data();
    record.chromaIntraQuantiserMatrix = DefaultIntraMatrixTable[row].chroma.data();
  }
  for (uint32_t field = 0; field < kMaxFields; ++field) {
    record.loadPictureIntraQuantiserMatrix[field] = true;
    record.pictureIntraQuantiserMatrix[field] = record.intraQuantiserMatrix;
    record.loadPictureChromaIntraQuantiserMatrix[field] = true;
    record.pictureChromaIntraQuantiserMatrix[field] = record.chromaIntraQuantiserMatrix;
  }
  return record;
}

ExtensionAndUserData AdoptExtensionAndUserData(const ExtensionAndUserData& host) {
  ExtensionAndUserData record;
  std::memcpy(&record, &host, sizeof record);  // As bytes, until the flags are known to be bools.

  AdoptUserData(record.visualObjectSequenceUserData, record.visualObjectSequenceUserDataLength);
  AdoptUserData(record.visualObjectUserData, record.visualObjectUserDataLength);
  AdoptUserData(record.videoObjectLayerUserData, record.videoObjectLayerUserDataLength);
  AdoptSequenceEntry(record.loadIntraQuantiserMatrix, record.intraQuantiserMatrix,
                     StandardIntraQuantiserMatrix.data());
  AdoptSequenceEntry(record.loadChromaIntraQuantiserMatrix, record.chromaIntraQuantiserMatrix,
                     StandardIntraQuantiserMatrix.data());
  AdoptSequenceEntry(record.loadAcVlcTables, record.acVlcTables, &DefaultAcVlcTableSet);

  for (uint32_t field = 0; field < kMaxFields; ++field) {
    AdoptUserData(record.pictureUserData[field], record.pictureUserDataLength[field]);
    AdoptFieldEntry(record.loadPictureIntraQuantiserMatrix[field],
                    record.pictureIntraQuantiserMatrix[field]);
    AdoptFieldEntry(record.loadPictureChromaIntraQuantiserMatrix[field],
                    record.pictureChromaIntraQuantiserMatrix[field]);
    AdoptFieldEntry(record.loadPictureAcVlcTables[field], record.pictureAcVlcTables[field]);
  }
  return record;
}

bool IsUsableExtension(const ExtensionAndUserData& adopted, const FormatRecord& format) {
  const TableChoice<uint8_t> luma{adopted.loadIntraQuantiserMatrix, adopted.intraQuantiserMatrix,
                                  adopted.loadPictureIntraQuantiserMatrix,
                                  adopted.pictureIntraQuantiserMatrix};
  const TableChoice<uint8_t> chroma{
      adopted.loadChromaIntraQuantiserMatrix, adopted.chromaIntraQuantiserMatrix,
      adopted.loadPictureChromaIntraQuantiserMatrix, adopted.pictureChromaIntraQuantiserMatrix,
      /*usedForCoding=*/!format.isRGB};
  const TableChoice<AcVlcTableSet> codes{adopted.loadAcVlcTables, adopted.acVlcTables,
                                         adopted.loadPictureAcVlcTables,
                                         adopted.pictureAcVlcTables};
  return IsUsableUserData(adopted, format) && IsUsableChoice(luma, format) &&
         IsUsableChoice(chroma, format) && IsUsableChoice(codes, format);
}

int CopyPictureExtensionAndUserData(const ExtensionAndUserData* picture,
                                    ExtensionAndUserData* merged, const FormatRecord& format,
                                    uint64_t outputBytes) {
  if (picture == nullptr) return kOk;
  for (uint32_t field = 0; field < kMaxFields; ++field) {
    const FieldOutput output{field < CountFields(format) ? &format : nullptr, outputBytes};
    if (!MergeField(*picture, field, output, *merged)) {
      return kInvalidExtensionAndUserData;
    }
  }
  return kOk;
}

}  // namespace quarn_ostel_zi4dov_encoder
