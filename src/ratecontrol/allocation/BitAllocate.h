#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "analysis/AnalysisContext.h"
#include "bitstream/BlockLengthEstimatorDct.h"
#include "bitstream/DpcmCoding.h"
#include "bitstream/FieldContext.h"
#include "ratecontrol/RowQuantiserPair.h"
#include "ratecontrol/allocation/AllocationBuffers.h"
#include "ratecontrol/allocation/BudgetInterpolation.h"
#include "ratecontrol/allocation/CodeLadder.h"

namespace quarn_ostel_zi4dov_encoder {

struct AllocationContext {
  FieldContext fields;
  const FieldQuantiserState& state;
  std::span<const uint32_t> rowGroupTable;
  RowQuantiserPairs& pairs;
};

/// Gives each unit a coding mode and a bit budget, so that every unit row meets its target.
///
/// A row is estimated at the codes of a short ladder until two neighbours bracket the target. Each
/// unit's budget is interpolated between its own lengths at those two. A unit that DPCM can code
/// within its budget goes lossless, and what it saves is distributed again.
class CBitAllocate {
 public:
  explicit CBitAllocate(const AllocationContext& context);
  virtual ~CBitAllocate() = default;

  /// Must be called before the first picture.
  void SetSharedAllocationData(std::shared_ptr<TapeAllocationBuffers> buffers);

  /// Allocates the worker's share of the grid. In the quantiser-pattern mode, which also settles
  /// the quantiser codes, all workers first search the first row of each field together.
  /// `eachRowDone`, if set, takes each row as soon as its modes and budgets are set.
  void AllocatePicture(const std::function<void(uint32_t row)>& eachRowDone = {});

 protected:
  struct Row {
    uint32_t index;
    uint32_t target;
    uint32_t dpcmTotal = 0;
    std::array<uint32_t, kMaxLadderLength> lengths{};  ///< 0 where not estimated.
    RowBracket bracket{};
  };

  /// The sums of one pass of Distribute.
  struct PassTotals {
    uint32_t dctBudgets;
    uint32_t dctUnits;
    // Of the units that went over to DPCM in this pass:
    uint32_t switchedUnits;
    uint32_t switchedDpcmLengths;
    uint32_t switchedLowerLengths;
    uint32_t switchedUpperLengths;
  };

  /// What Distribute leaves unspent, and among how many DCT units.
  struct Leftover {
    uint32_t bits;
    uint32_t dctUnits;
  };

  using UnitLengths = RowUnitLengths;

  /// The code that a DCT unit holds until the search.
  static constexpr uint8_t kUnsearchedCode = 16;

  /// For a subclass that provides `unitLengths_` itself. `dpcmOverhead` is what a DPCM unit is
  /// charged for its headers, against 12 for a DCT unit.
  CBitAllocate(const AllocationContext& context, GridShare share, EstimatorForm form,
               uint32_t dpcmOverhead);

  virtual void AllocateRow(uint32_t index);
  virtual void AssignRow(Row& row);
  virtual Leftover Distribute(Row& row);
  /// Moves a budget by one bit, and `sum` with it, while `sum` misses the target.
  virtual void StepTowards(uint32_t target, uint32_t& sum, uint32_t& budget) const;
  virtual uint32_t TargetAfterOverhead(uint32_t target, uint32_t overhead) const;
  virtual void MakeDct(MacroblockData& unit, uint32_t budget, uint8_t code) const;

  // From this worker's sums over a row to the row's. They are the same unless the row is shared.
  virtual uint32_t RowDpcmLength(uint32_t own) { return own; }
  virtual uint32_t RowLadderLength(uint32_t /*index*/, uint32_t own) { return own; }
  virtual PassTotals RowTotals(const PassTotals& own) { return own; }

  IndexRange Columns() const { return share_.columns.RoundRobin(coding_.grid.unitsPerRow); }

  /// One length estimate for every unit of a row, as whoever helps with it needs to know it.
  struct UnitStep {
    enum Kind : uint8_t { kDpcm, kLadder };

    uint16_t row = 0;
    Kind kind = kDpcm;
    uint8_t dpcmDirection = 0;
    // Of a ladder step:
    uint8_t field = 0;
    uint8_t code = 0;  ///< Before adaptive quantisation.
    uint8_t minimumCode = 0;
    uint8_t ladderIndex = 0;
  };

  /// Sums `estimate(column)` over the worker's units of a row. Where the row is shared in lanes,
  /// the worker begins with its own and then helps with the others' lanes, so its sum is only its
  /// part of the row's.
  template <class Estimate>
  uint32_t SumOverUnits(uint32_t row, Walk walk, Estimate estimate) const {
    uint32_t sum = 0;
    if (share_.columns.count == 1) {
      for (const uint32_t column : Columns()) sum += estimate(column);
      return sum;
    }
    LaneWalker walker = coding_.BeginWalkOverLanes(walk, {row, row + 1});
    while (const auto part = walker.Next()) {
      for (const uint32_t column : part->columns) sum += estimate(column);
    }
    return sum;
  }
  std::span<uint32_t> LadderLengths(uint32_t column) const {
    return (*unitLengths_.ladder)[column];
  }
  bool IsLossless(const Row& row) const {
    return format_.isDpcmAllowed && row.target >= row.dpcmTotal;
  }

  /// Makes the unit a DPCM one if that takes no more than `budget`.
  bool TryDpcm(MacroblockData& unit, uint32_t column, uint32_t budget) const;

  /// Holds the unit's budget to the cap and returns what that took from it.
  static uint32_t CapBudget(MacroblockData& unit);

  const CodingContext& coding_;
  const FormatRecord& format_;
  const bool patternMode_;
  UnitLengths unitLengths_{};

 private:
  void AllocateRows(const std::function<void(uint32_t row)>& eachRowDone);
  void SetupField(uint32_t row, uint32_t field);
  void ChooseDpcmDirection(uint32_t row, uint32_t field);
  uint32_t SearchFirstRow(uint32_t field);
  uint32_t EstimateAtIndex(MacroblockData& unit, uint32_t index);
  uint32_t EstimateAtCode(MacroblockData& unit, uint32_t code, uint32_t field,
                          uint32_t minimumCode);
  /// Sums the step's lengths over the worker's units of the row, and keeps each unit's.
  uint32_t SumStep(Walk walk, const UnitStep& step);
  /// Whether the step is offered to the other workers, who may have finished their own rows.
  bool IsHelped() const;
  /// Estimates a unit of a step, which may be another worker's, and keeps its length in `lengths`.
  uint32_t EstimateUnit(const UnitStep& step, uint32_t column, const UnitLengths& lengths);
  /// Takes units of the other workers' steps while any of them is still at its rows.
  void HelpWithOtherRows();
  void UseFieldForEstimates(uint32_t field);
  void EstimateRow(Row& row, uint32_t index);
  RowBracket FindRowBracket(Row& row);
  void AssignPatternCode(const Row& row);
  PassTotals DistributeOnce(const Row& row, const PassTotals* previous);
  void StoreRowQuantiserPair(const Row& row);
  void MakeDpcm(MacroblockData& unit, uint32_t column) const;

  AllocationContext context_;
  const GridShare share_;
  const uint32_t dpcmOverhead_;
  const QuantiserPattern* const pattern_;
  std::unique_ptr<CStudioBlockLengthEstimatorDCT> dctEstimator_;
  std::unique_ptr<CStudioBlockLengthEstimatorDPCM> dpcmEstimator_;
  std::shared_ptr<TapeAllocationBuffers> tapeBuffers_;
  LengthTable unitLadderLengths_{0, 0};
  std::vector<uint32_t> unitDpcmLengths_;

  // Of the current field.
  uint32_t fieldIndex_ = 0;
  FieldCodingParameters field_{};
  CodeLadder ladder_;
  uint32_t minimumCode_ = 0;
  uint32_t rowBitTarget_ = 0;
  uint8_t dpcmDirection_ = 0;
  /// The field that dctEstimator_ is set up for.
  std::optional<uint32_t> estimatorField_;

  /// A ladder is chosen so that the field's estimated code lies, as a rule, above its first rung
  /// and at most at its second. A row that the estimate suits has its bracket on one side of the
  /// second rung or the other, two steps from there.
  static constexpr uint32_t kDefaultStartIndex = 1;

  /// Where the next row's search starts: where the last one's ended.
  uint32_t currentIndex_ = kDefaultStartIndex;
  /// Whether the chain of rows goes on from one picture to the next.
  bool chainsPictures_ = false;
};

/// The extended tape class: in place of nudging budgets between the passes, it spreads what they
/// leave over evenly among the row's DCT units.
class CBitAllocateExtendedTARVEX : public CBitAllocate {
 public:
  using CBitAllocate::CBitAllocate;

 private:
  Leftover Distribute(Row& row) override;
  void StepTowards(uint32_t /*target*/, uint32_t& /*sum*/, uint32_t& /*budget*/) const override {}
};

}  // namespace quarn_ostel_zi4dov_encoder
