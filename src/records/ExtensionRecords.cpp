#include "records/ExtensionRecords.h"

#include <cstring>

#include "mp4enc/Status.h"
#include "records/AcVlcTables.h"
#include "records/FormatTable.h"
#include "records/IntraMatrix.h"

namespace quarn_ostel_zi4dov_encoder {

namespace {

constexpr uint32_t kMaxFields = 2;

uint32_t CountFields(const FormatRecord& format) { return format.isInterlace ? 2 : 1; }

// A host may have stored any byte in a flag, and loading such a bool is undefined.
bool IsSet(const bool& hostFlag) { return *reinterpret_cast<const unsigned char*>(&hostFlag) == 1; }

bool IsUsable(const uint8_t* matrix) { return IsUsableMatrix(matrix); }
bool IsUsable(const AcVlcTableSet* tables) { return IsUsableTableSet(*tables); }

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
bool MergeFieldEntry(const bool& load, const Table* table, bool fieldIsCoded, bool& mergedLoad,
                     const Table*& mergedTable) {
  if (!IsSet(load)) return true;
  if (table == nullptr || (fieldIsCoded && !IsUsable(table))) return false;
  mergedTable = table;
  mergedLoad = true;
  return true;
}

bool MergeField(const ExtensionAndUserData& picture, uint32_t field, bool fieldIsCoded,
                ExtensionAndUserData& merged) {
  if (picture.pictureUserDataLength[field] != 0 && picture.pictureUserData[field] != nullptr) {
    merged.pictureUserData[field] = picture.pictureUserData[field];
    merged.pictureUserDataLength[field] = picture.pictureUserDataLength[field];
  }
  return MergeFieldEntry(picture.loadPictureIntraQuantiserMatrix[field],
                         picture.pictureIntraQuantiserMatrix[field], fieldIsCoded,
                         merged.loadPictureIntraQuantiserMatrix[field],
                         merged.pictureIntraQuantiserMatrix[field]) &&
         MergeFieldEntry(picture.loadPictureChromaIntraQuantiserMatrix[field],
                         picture.pictureChromaIntraQuantiserMatrix[field], fieldIsCoded,
                         merged.loadPictureChromaIntraQuantiserMatrix[field],
                         merged.pictureChromaIntraQuantiserMatrix[field]) &&
         MergeFieldEntry(picture.loadPictureAcVlcTables[field], picture.pictureAcVlcTables[field],
                         fieldIsCoded, merged.loadPictureAcVlcTables[field],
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
    } else if (!IsUsable(choice.fieldTables[field])) {
      return false;
    }
  }
  return !needsSequenceTable || IsUsable(choice.sequenceTable);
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
  return IsUsableChoice(luma, format) && IsUsableChoice(chroma, format) &&
         IsUsableChoice(codes, format);
}

int CopyPictureExtensionAndUserData(const ExtensionAndUserData* picture,
                                    ExtensionAndUserData* merged, const FormatRecord& format) {
  if (picture == nullptr) return kOk;
  for (uint32_t field = 0; field < kMaxFields; ++field) {
    if (!MergeField(*picture, field, field < CountFields(format), *merged)) {
      return kInvalidExtensionAndUserData;
    }
  }
  return kOk;
}

}  // namespace quarn_ostel_zi4dov_encoder
