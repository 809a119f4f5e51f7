#pragma once

#include <array>
#include <cstdint>

#include "bitstream/VlcCodeTables.h"
#include "records/CodingContext.h"
#include "records/IntraMatrix.h"

namespace quarn_ostel_zi4dov_encoder {

/// The matrices and AC codes of a field.
struct FieldTables {
  const uint8_t* lumaMatrix;
  const uint8_t* chromaMatrix;
  const AcVlcTableSet* acVlcTables;
};

/// Everything that fixes how a field's coefficients are quantised and coded, but for the code.
struct FieldCoding {
  FieldCodingParameters parameters;
  FieldTables tables;
  const VlcCodeSet* codes;
};

/// Tells one worker which tables quantise and code each field of the current picture.
///
/// A rate control may switch the picture to a built-in matrix. All workers reach that decision by
/// themselves and each notes it here, so the host's record is neither raced for nor overwritten.
class TablesInForce {
 public:
  TablesInForce(const CodingContext& context, const VlcCodeTables& codeTables)
      : context_(context), codeTables_(codeTables) {}

  /// Starts a picture with the matrices that the host has put in force.
  void TakeHostMatrices();

  /// Replaces all matrices until the next TakeHostMatrices. `matrix` must be static.
  void SwitchMatrices(const IntraMatrix& matrix) { switched_ = matrix.data(); }

  /// Makes a switch outlast the picture, as though the host had asked for it. For one worker to
  /// call, once all are past TakeHostMatrices.
  void KeepSwitch() const;

  FieldTables Tables(uint32_t field) const;

  FieldCoding Coding(uint32_t field, FieldCodingParameters parameters) const;

 private:
  const CodingContext& context_;
  const VlcCodeTables& codeTables_;
  std::array<const uint8_t*, kMaxFields> hostLuma_{};
  std::array<const uint8_t*, kMaxFields> hostChroma_{};
  const uint8_t* switched_ = nullptr;
};

}  // namespace quarn_ostel_zi4dov_encoder
