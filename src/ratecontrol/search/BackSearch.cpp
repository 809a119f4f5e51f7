/*
 * Weighs a DCT unit's quantiser code against up to eleven coarser ones and keeps whichever leaves
 * the smallest residual. SearchRows walks the picture in stretches and switches the quantiser when
 * the field changes, because BestCode prepares its codes for whichever field was begun last.
 * Callers that feed single units must keep to the same order, BeginField before SearchUnit. Only
 * the unit's code is written here, not its budget or cached lengths.
 */
#include "ratecontrol/search/BackSearch.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "records/QuantiserScale.h"
#include "support/Prefetch.h"

namespace quarn_ostel_zi4dov_encoder {

void CBackSearch::SearchRows() {
  const CodingContext& coding = context_.coding;
  if (!coding.format.backSearch) return;
  std::optional<uint32_t> field;
  Walker walker = coding.BeginWalkOverUnits(Walk::kBackSearch, split_(coding.worker).rows);
  while (const auto stretch = walker.Next()) {
    // An empty optional differs from every number, so the first stretch begins its field too.
    if (field != coding.grid.FieldOfUnitRow(stretch->row)) {
      field = coding.grid.FieldOfUnitRow(stretch->row);
      BeginField(*field);
    }
    // The stretch's owner, not the calling worker, determines which columns belong to the lane.
    const WorkerShare lane = split_(stretch->owner).columns;
    SearchRow(stretch->row, lane.RoundRobin(stretch->columns.first, stretch->columns.limit));
  }
}

void CBackSearch::SearchRow(uint32_t row, IndexRange columns) {
  const uint32_t blocks = context_.coding.layout.blockCount;
  for (const uint32_t column : columns) {
    // The residual reads the first lines of every block, and the blocks of the next unit lie
    // elsewhere.
    if (column + columns.step < columns.limit) {
      const MacroblockData& next = context_.coding.Unit(row, column + columns.step);
      for (uint32_t b = 0; b < blocks; ++b) {
        Prefetch(next.coefficients[b].data(), kResidualPositions * sizeof(int32_t));
      }
    }
    SearchUnit(context_.coding.Unit(row, column));
  }
}

void CBackSearch::BeginField(uint32_t field) { quantiser_.BeginField(context_.Field(field)); }

void CBackSearch::SearchUnit(MacroblockData& unit) {
  if (unit.dctCoded && unit.quantiserCode < kMaxQuantiserCode) {
    unit.quantiserCode = static_cast<uint8_t>(BestCode(unit));
  }
}

uint32_t CBackSearch::BestCode(const MacroblockData& unit) {
  constexpr uint32_t kCodesAbove = 11;
  static_assert(1 + kCodesAbove <= kMaxResidualCodes, "one kernel call weighs them all");

  alignas(16) float coefficients[kMaxBlocks * kResidualPositions];
  for (uint32_t b = 0; b < context_.coding.layout.blockCount; ++b) {
    std::copy_n(unit.coefficients[b].begin(), kResidualPositions,
                coefficients + b * kResidualPositions);
  }

  // The unit's own code sets the mark that the others must beat, so they are weighed together.
  const uint32_t own = unit.quantiserCode;
  // From code 25 this stops at 31, leaving six coarser codes to weigh.
  const uint32_t last = std::min(own + kCodesAbove, kMaxQuantiserCode);
  MacroblockQuantiser quantisers[kMaxResidualCodes];
  for (uint32_t code = own; code <= last; ++code) quantisers[code - own] = quantiser_.Prepare(code);
  uint32_t residuals[kMaxResidualCodes];
  // The unit's own code runs without a limit, because its complete sum is the limit for the others
  // in the next call.
  residual_(coefficients, quantisers, 1, std::numeric_limits<uint32_t>::max(), residuals);
  residual_(coefficients, quantisers + 1, last - own, residuals[0], residuals + 1);

  uint32_t bestCode = own;
  uint32_t best = residuals[0];
  for (uint32_t code = own + 1; code <= last; ++code) {
    // A code that was given up holds a partial sum of at least residuals[0], so it cannot win. On
    // a tie the finer code stays.
    if (residuals[code - own] < best) {
      best = residuals[code - own];
      bestCode = code;
    }
  }
  return bestCode;
}

}  // namespace quarn_ostel_zi4dov_encoder
