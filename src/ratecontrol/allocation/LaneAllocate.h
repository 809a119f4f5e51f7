// The allocators of the non-tape class. Its rows are few and long, so all workers take part in
// each: a worker's *lane* is every n-th unit. Every decision rests on sums over all lanes, so all
// make the same barrier waits.
#pragma once

#include <memory>

#include "ratecontrol/allocation/BitAllocate.h"

namespace quarn_ostel_zi4dov_encoder {

class CBitAllocateEx : public CBitAllocate {
 public:
  explicit CBitAllocateEx(const AllocationContext& context);

  /// Must be called before the first picture.
  void SetSharedBuffers(std::shared_ptr<LaneBuffers> buffers);

 protected:
  void MakeDct(MacroblockData& unit, uint32_t budget, uint8_t code) const override;

  const uint32_t lane_;
  std::shared_ptr<LaneBuffers> buffers_;

 private:
  /// A lane's progress in spreading a row's leftover bits.
  struct Spread {
    uint32_t row;
    uint32_t quotient;   ///< What every DCT unit gets.
    uint32_t remainder;  ///< Bits to give out singly: the division's, and all that the cap has cut.
    uint32_t column;     ///< The lane's next unit.
    uint32_t limit;      ///< The column at which a remainder sweep stops.
  };

  enum class Sweep { kRemainder, kQuotient, kNone };

  void AllocateRow(uint32_t index) override;
  Leftover Distribute(Row& row) override;
  void StepTowards(uint32_t /*target*/, uint32_t& /*sum*/, uint32_t& /*budget*/) const override {}
  uint32_t TargetAfterOverhead(uint32_t target, uint32_t /*overhead*/) const override {
    return target;
  }

  uint32_t RowDpcmLength(uint32_t own) override;
  uint32_t RowLadderLength(uint32_t index, uint32_t own) override;
  PassTotals RowTotals(const PassTotals& own) override;

  // Each returns the kind of sweep that follows.
  Sweep SweepRemainder(Spread& spread);
  Sweep SweepQuotient(Spread& spread);
  /// The lane's record in the next sweep's set, which starts out as its record of the sweep before.
  TessikBitRedistributionInfo_t& BeginSweepRecord();
  /// The records of the current sweep.
  std::span<const TessikBitRedistributionInfo_t> SweepRecords() const;
  /// The sums over all lanes; as stopColumn, the first at which the cap has stopped one.
  TessikBitRedistributionInfo_t ExchangeSweep();

  // How many pass sums and sweep records the row has exchanged, which chooses their sets.
  uint32_t passExchanges_ = 0;
  uint32_t sweeps_ = 0;
};

/// For 12-bit RGB at the lower rate. A row that is too long even at the coarsest code is shared out
/// evenly, the picture is switched to the coarsest matrices there are, and the limiter holds every
/// unit to its share.
class CBitAllocate_444_12bit_Velm : public CBitAllocateEx {
 public:
  CBitAllocate_444_12bit_Velm(const AllocationContext& context, TablesInForce& tables)
      : CBitAllocateEx(context), tables_(tables) {}

 private:
  void AssignRow(Row& row) override;
  /// Returns the share.
  uint32_t AssignEvenShare(const Row& row);

  TablesInForce& tables_;
};

}  // namespace quarn_ostel_zi4dov_encoder
