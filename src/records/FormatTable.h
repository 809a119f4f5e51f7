#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "records/FormatRecord.h"
#include "records/IntraMatrix.h"

namespace quarn_ostel_zi4dov_encoder {

/// The tables have two banks. Rows r and r + kFormatsPerBank hold the same format, the second of
/// them tuned for quantiser-pattern mode.
inline constexpr uint32_t kFormatsPerBank = 80;
inline constexpr uint32_t kFormatRowCount = 2 * kFormatsPerBank;

struct FormatCodeRow {
  uint32_t code;
  uint32_t firstBankRow;
  uint32_t secondBankRow;
};

struct DefaultIntraMatrices {
  IntraMatrix luma;
  IntraMatrix chroma;
};

/// The formats that a host can name. Nine rows of each bank have no code.
extern const std::array<FormatCodeRow, 71> FormatCodeTable;
extern const std::array<FormatRecord, kFormatRowCount> FormatTable;
extern const std::array<DefaultIntraMatrices, kFormatRowCount> DefaultIntraMatrixTable;

/// The row of a format code; nothing for an unknown code.
std::optional<uint32_t> FindFormatRow(uint32_t code, bool secondBank);

/// Copies a row of FormatTable. Returns false, and leaves `out` alone, for a row beyond it.
bool LoadFormatRecord(uint32_t row, FormatRecord* out);

}  // namespace quarn_ostel_zi4dov_encoder
