#pragma once

#include <cstdint>

#include "records/FormatRecord.h"
#include "records/WorkerShare.h"

namespace quarn_ostel_zi4dov_encoder {

inline constexpr uint32_t kMaxFields = 2;

/// The two grids of a format. Macroblock *positions* cover the picture row by row, field 0 before
/// field 1. Coding *units* are the same macroblocks in the order of the rate control; some formats
/// have a few more units than positions, and code those positions twice.
struct MacroblockGrid {
  explicit MacroblockGrid(const FormatRecord& format)
      : fieldCount(format.isInterlace ? 2 : 1),
        macroblocksPerRow((format.pixelsPerLine + 15) / 16),
        macroblockRows(format.isInterlace ? (format.pictureLines + 31) / 32 * 2
                                          : (format.pictureLines + 15) / 16),
        macroblockCount(macroblocksPerRow * macroblockRows),
        macroblocksPerField(macroblockCount / fieldCount),
        unitsPerRow(format.unitsPerRow),
        unitRows(format.unitRows),
        unitCount(unitsPerRow * unitRows) {}

  uint32_t FieldOfPosition(uint32_t position) const { return position >= macroblocksPerField; }
  uint32_t FirstUnitRow(uint32_t field) const { return field * unitRows / fieldCount; }
  uint32_t FieldOfUnitRow(uint32_t row) const { return fieldCount == 2 && row >= FirstUnitRow(1); }
  IndexRange UnitsOfField(uint32_t field) const {
    return {FirstUnitRow(field) * unitsPerRow, FirstUnitRow(field + 1) * unitsPerRow};
  }

  uint32_t fieldCount;
  uint32_t macroblocksPerRow;
  uint32_t macroblockRows;  ///< Of both fields together.
  uint32_t macroblockCount;
  uint32_t macroblocksPerField;
  uint32_t unitsPerRow;
  uint32_t unitRows;
  uint32_t unitCount;
};

/// The bits that the format's rate allows for one picture.
inline double PictureBitBudget(const FormatRecord& format) {
  double bitsPerSecond = format.bitRate * 400.0;
  if (format.isFractionalRate) bitsPerSecond /= 1.001;
  if (format.is60P) bitsPerSecond *= 0.5;
  return bitsPerSecond / format.frameRate;
}

}  // namespace quarn_ostel_zi4dov_encoder
