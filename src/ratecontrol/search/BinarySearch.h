#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "bitstream/BlockLengthEstimatorDct.h"
#include "bitstream/FieldContext.h"
#include "bitstream/MacroBlockLimiter.h"
#include "ratecontrol/RowQuantiserPair.h"
#include "ratecontrol/search/BackSearch.h"

namespace quarn_ostel_zi4dov_encoder {

/// The later stages that need nothing of a DCT unit but itself, and so can take it as soon as the
/// search has found its code, while its coefficients are still in the cache and with no wait in
/// between. Each is skipped where null.
struct UnitFollowUp {
  CBackSearch* backSearch = nullptr;
  CMacroBlockLimiter* limiter = nullptr;
};

/// Finds for each DCT unit a fine quantiser code at which it fits its budget, or else code 31.
/// Lengths do not fall strictly as codes rise, so the path of the search is part of its result.
class CBinarySearch {
 public:
  explicit CBinarySearch(const FieldContext& context)
      : CBinarySearch(context, context.coding.worker, EstimatorForm::kTape) {}
  virtual ~CBinarySearch() = default;

  /// Sets the code of the worker's units, and turns the budget of the DCT ones into their length.
  /// Other workers may do some of that, so a barrier wait must come before the codes are read.
  void SearchRows();

  /// The same for one row, all of whose units fall to this worker. A picture's first call must
  /// come after BeginPicture.
  void BeginPicture() { field_.reset(); }
  void SearchWholeRow(uint32_t row) {
    SetUpFieldOf(row);
    SearchRow(row);
  }

  /// What each unit goes through as soon as its code is found.
  void FollowWith(UnitFollowUp followUp) { followUp_ = followUp; }

 protected:
  /// If the format carries leftover bits, they go to the unit this many places on.
  static constexpr uint32_t kCarryDistance = 6;
  static constexpr uint32_t kFirstCode = 16;

  CBinarySearch(const FieldContext& context, WorkerShare rows, EstimatorForm form);

  /// Whether any worker can search any part of a row.
  virtual bool AreUnitsIndependent() const { return !coding_.format.carryToUnitPlus6; }

  /// Searches the worker's share of the picture's units, which are independent.
  virtual void SearchIndependentUnits();

  virtual void SearchRow(uint32_t row) { SearchUnits(row, {0, coding_.grid.unitsPerRow}); }

  /// Returns the code, at which the unit's length is then cached.
  virtual uint32_t SearchQuantiser(MacroblockData& unit, uint32_t budget);

  /// If the format carries, the columns must span the row in steps that divide kCarryDistance.
  void SearchUnits(uint32_t row, IndexRange columns);

  /// Where the halving goes from `code` in a round.
  uint32_t NextCode(uint32_t code, uint32_t round, bool finer) const;

  void SetUpFieldOf(uint32_t row);

  const CodingContext& coding_;
  std::unique_ptr<CStudioBlockLengthEstimatorDCT> estimator_;
  uint32_t minimumCode_ = 0;

 private:
  FieldContext context_;
  WorkerShare rows_;
  std::optional<uint32_t> field_;  ///< The one that is set up.
  UnitFollowUp followUp_;
};

/// The seeded search: starts from what the bit allocation has learnt about the row.
class CBinarySearchFast : public virtual CBinarySearch {
 public:
  CBinarySearchFast(const FieldContext& context, const RowQuantiserPairs& pairs)
      : CBinarySearch(context), pairs_(pairs) {}

 protected:
  bool AreUnitsIndependent() const override { return false; }
  void SearchRow(uint32_t row) override;
  uint32_t SearchQuantiser(MacroblockData& unit, uint32_t budget) override;

  std::optional<RowQuantiserPair> GetRowQuantiserPair(uint32_t row) const { return pairs_[row]; }

  std::optional<RowQuantiserPair> pair_;  ///< Of the current row.

 private:
  uint32_t SearchBracketed(MacroblockData& unit, uint32_t budget, int low, int high);

  const RowQuantiserPairs& pairs_;
};

}  // namespace quarn_ostel_zi4dov_encoder
