#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "records/WorkerShare.h"

namespace quarn_ostel_zi4dov_encoder {

/// The walks whose result does not depend on who does which part. A worker makes each of them at
/// most once between two barrier waits.
enum class Walk {
  kGathering,
  kTransform,
  kStatistics,
  kDcLengths,
  kActivity,
  kDpcmLengths,
  kLadderLengths,
  kSearch,
  kBackSearch,
  kLimits,
  kCoding,
  kCount,
};

/// A worker's rows of a grid, and the width of the stretches in which they are handed out. The
/// plans of one walk differ only in where their rows begin and end.
struct WalkPlan {
  IndexRange rows;
  uint32_t rowWidth = 1;
  uint32_t stretchWidth = 1;
};

/// Some neighbouring columns of a row, out of the plan of `owner`.
struct Stretch {
  uint32_t row;
  IndexRange columns;
  WorkerShare owner;
};

/// The items of one or two consecutive ranges, such as the units of each field, as the rows of one
/// walk: a row holds up to `itemsPerRow` items of one range, and a range's last row may be short.
class RangeRows {
 public:
  /// Takes the number of items of each range.
  RangeRows(std::span<const uint32_t> counts, uint32_t itemsPerRow);

  /// The worker's rows, in stretches of a whole row.
  WalkPlan PlanFor(WorkerShare worker) const {
    return {worker.Contiguous(firstRow_[rangeCount_]), itemsPerRow_, itemsPerRow_};
  }

  struct Items {
    uint32_t range;
    IndexRange items;  ///< Counted from the start of the range.
  };
  Items ItemsOf(const Stretch& stretch) const;

 private:
  static constexpr uint32_t kMaxRanges = 2;

  uint32_t itemsPerRow_;
  uint32_t rangeCount_ = 0;
  std::array<uint32_t, kMaxRanges> counts_{};
  std::array<uint32_t, kMaxRanges + 1> firstRow_{};
};

/// Lets a worker that has finished its share of a walk help with the shares of the others. Equal
/// shares seldom take equal time: rows do not divide evenly, and cores differ in speed.
class WorkBalancer {
 public:
  explicit WorkBalancer(uint32_t workerCount) : workers_(workerCount) {}

 private:
  friend class Walker;

  /// The cells of a plan that nobody has taken yet, counted along the rows of the grid.
  struct alignas(8) Remainder {
    uint32_t next;
    uint32_t limit;
  };

  struct alignas(64) Offers {
    std::array<std::atomic<Remainder>, static_cast<size_t>(Walk::kCount)> byWalk;
  };

  std::vector<Offers> workers_;
};

/// One worker on a walk. While it lives, others can take stretches of its plan, and they see what
/// the worker wrote before it began. The walk is complete only after the next barrier wait.
class Walker {
 public:
  Walker(WorkBalancer& balancer, Walk walk, WorkerShare worker, const WalkPlan& plan);
  Walker(const Walker&) = delete;
  /// Withdraws what is left, so that a failed picture leaves nothing for the next.
  ~Walker();

  /// The worker's own stretches, then what remains of those who are on the same walk.
  std::optional<Stretch> Next();

 private:
  using Remainder = WorkBalancer::Remainder;

  std::atomic<Remainder>& OfferOf(WorkerShare owner) const;
  std::optional<Stretch> TakeFrom(WorkerShare owner) const;

  WorkBalancer& balancer_;
  const Walk walk_;
  const WorkerShare worker_;
  const WalkPlan plan_;
  uint32_t exhaustedOwners_ = 0;
};

/// One worker on a walk over the lanes of some consecutive unit rows. A worker's lane of a row is
/// every n-th unit of it, as for n workers; lanes are handed out in stretches of a few units, the
/// worker's own first.
class LaneWalker {
 public:
  /// Some units of one lane of a row.
  struct Part {
    uint32_t row;
    IndexRange columns;
  };

  LaneWalker(WorkBalancer& balancer, Walk walk, WorkerShare worker, uint32_t rowWidth,
             IndexRange rows);

  std::optional<Part> Next();

 private:
  /// Enough for some microseconds of work, since a unit takes one or more length estimates.
  static constexpr uint32_t kStretchUnits = 8;

  const uint32_t firstRow_;
  const uint32_t rowWidth_;
  const uint32_t lanes_;
  /// The stretches of a lane for each row, in the walk's cells: a lane's units, rounded up.
  const uint32_t laneCells_;
  Walker walker_;
};

}  // namespace quarn_ostel_zi4dov_encoder
