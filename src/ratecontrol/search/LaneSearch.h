// The binary searches of the non-tape class, in which all workers share every row.
//
// A worker's *lane* is every n-th unit of a row, as in the allocation, which has just read those
// units.
#pragma once

#include "ratecontrol/search/BinarySearch.h"

namespace quarn_ostel_zi4dov_encoder {

class IBinarySearchEx {
 public:
  /// Must be called before the first picture.
  virtual void SetBarrier(CyclicBarrier* barrier) = 0;

 protected:
  ~IBinarySearchEx() = default;
};

/// Carried bits chain every sixth unit together, so a format that carries searches row by row, in
/// at most six lanes. With that many workers or more, all of them first fill the length caches that
/// the lanes need. Without carried bits the units are independent: each worker searches its lane of
/// every row, then helps those who are behind.
class CBinarySearchEx : public virtual CBinarySearch, public IBinarySearchEx {
 public:
  explicit CBinarySearchEx(const FieldContext& context);

  void SetBarrier(CyclicBarrier* barrier) override { barrier_ = barrier; }

 protected:
  void SearchIndependentUnits() override;
  /// For a format that carries. Ends with a barrier wait.
  void SearchRow(uint32_t row) override;

  /// Caches the lengths that a search needs if it ends on `code`.
  virtual void CacheLengthsFor(MacroblockData& unit, uint32_t code);

  /// Searches some units of one lane of a row, while units are independent.
  virtual void SearchLane(uint32_t row, IndexRange columns) { SearchUnits(row, columns); }

 private:
  void SearchAllPhases(uint32_t row);
  void SearchPhase3Only(uint32_t row) { SearchPhase3(row); }

  /// Searches without carrying, to learn roughly where each unit will end.
  void SearchPhase1(uint32_t row);
  /// Caches the lengths for that code and the two below it.
  void SearchPhase2(uint32_t row);
  /// The search that counts.
  void SearchPhase3(uint32_t row);

  CyclicBarrier* barrier_ = nullptr;
  const uint32_t laneCount_;
};

class CBinarySearchFastEx : public CBinarySearchFast, public CBinarySearchEx {
 public:
  CBinarySearchFastEx(const FieldContext& context, const RowQuantiserPairs& pairs);

 private:
  bool AreUnitsIndependent() const override { return CBinarySearchEx::AreUnitsIndependent(); }
  void SearchRow(uint32_t row) override;
  void CacheLengthsFor(MacroblockData& unit, uint32_t code) override;
  void SearchLane(uint32_t row, IndexRange columns) override;
};

}  // namespace quarn_ostel_zi4dov_encoder
