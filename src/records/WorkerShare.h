// How work is divided among the workers.
#pragma once

#include <cstdint>

namespace quarn_ostel_zi4dov_encoder {

/// The indices first, first + step, ... below limit, for a range-based for.
struct IndexRange {
  struct Iterator {
    uint32_t index;
    uint32_t step;

    uint32_t operator*() const { return index; }
    void operator++() { index += step; }
    bool operator!=(uint32_t limit) const { return index < limit; }
  };

  uint32_t first;
  uint32_t limit;
  uint32_t step = 1;

  Iterator begin() const { return {first, step}; }
  uint32_t end() const { return limit; }
  uint32_t size() const { return first < limit ? (limit - first + step - 1) / step : 0; }
  IndexRange MovedBy(uint32_t offset) const { return {first + offset, limit + offset, step}; }
};

/// One worker among `count`.
struct WorkerShare {
  uint32_t index;
  uint32_t count;

  bool IsFirst() const { return index == 0; }

  /// The worker's run of consecutive indices out of 0 to total - 1.
  IndexRange Contiguous(uint32_t total) const {
    return {Boundary(total, index), Boundary(total, index + 1)};
  }

  /// The indices from `first` to `limit` - 1 that leave the worker's index when divided by `count`.
  IndexRange RoundRobin(uint32_t first, uint32_t limit) const {
    return {first + (index + count - first % count) % count, limit, count};
  }
  IndexRange RoundRobin(uint32_t total) const { return RoundRobin(0, total); }

 private:
  uint32_t Boundary(uint64_t total, uint32_t worker) const {
    return static_cast<uint32_t>(total * worker / count);
  }
};

/// The share of one who takes everything.
inline constexpr WorkerShare kWholeShare{0, 1};

/// A worker's part of the coding-unit grid.
struct GridShare {
  WorkerShare rows;
  WorkerShare columns;

  /// Every n-th row, whole.
  static GridShare ByRows(WorkerShare worker) { return {worker, kWholeShare}; }
  /// Every n-th unit of every row: the worker's lane.
  static GridShare ByLanes(WorkerShare worker) { return {kWholeShare, worker}; }
};

}  // namespace quarn_ostel_zi4dov_encoder
