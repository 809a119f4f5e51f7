// What a decoder of our stream holds, and what it must be sent to decode a field.
#pragma once

#include "bitstream/TablesInForce.h"
#include "mp4enc/Records.h"
#include "records/IntraMatrix.h"

namespace quarn_ostel_zi4dov_encoder {

/// Which tables a header carries in its extensions.
struct TableLoads {
  bool lumaMatrix;
  bool chromaMatrix;
  bool acVlcTables;
};

/// A decoder keeps a table until the next load or the next sequence headers. These are copies,
/// since the host may free a table as soon as it has replaced it.
class DecoderTables {
 public:
  /// The standard's defaults.
  DecoderTables();

  /// Takes the tables that `loads` names. Loading the luma matrix replaces the chroma matrix too.
  void Load(const FieldTables& tables, TableLoads loads = {true, true, true});

  FieldTables View() const { return {luma_.data(), chroma_.data(), &acVlcTables_}; }

 private:
  IntraMatrix luma_;
  IntraMatrix chroma_;
  AcVlcTableSet acVlcTables_;
};

/// Adds to `loads` whatever else a decoder that has `held` must load to arrive at `needed`.
TableLoads CompleteLoads(TableLoads loads, const FieldTables& held, const FieldTables& needed);

}  // namespace quarn_ostel_zi4dov_encoder
