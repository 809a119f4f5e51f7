#pragma once

#include <memory>
#include <type_traits>
#include <vector>

#include "kit/Workbench.h"
#include "ratecontrol/allocation/LaneAllocate.h"

namespace quarn_ostel_zi4dov_encoder::test {

using Numbers = std::vector<uint32_t>;

/// A grid of units without DPCM or adaptive quantisation, and one target for every row.
inline FormatRecord GridFormat(uint32_t columns, uint32_t rows, uint32_t rowTarget = 0) {
  FormatRecord format = SmallFormat({16 * columns, 16 * rows, Sampling::k422, 10});
  format.isDpcmAllowed = false;
  format.aqStrength = 0;
  format.undecidedRowTarget.fill(rowTarget);
  format.patternRowTarget = rowTarget;
  return format;
}

/// Fills the length cache with `length(code)`, so that no estimator looks at the coefficients.
template <typename Function>
void DictateLengths(MacroblockData& unit, Function length) {
  for (uint32_t code = 1; code < unit.cachedLength.size(); ++code) {
    unit.cachedLength[code] = length(code);
  }
}

template <typename Member>
Numbers OfEachUnit(Workbench& bench, Member MacroblockData::*member) {
  Numbers values;
  for (const MacroblockData& unit : bench.Units()) values.push_back(unit.*member);
  return values;
}

inline Numbers Budgets(Workbench& bench) { return OfEachUnit(bench, &MacroblockData::budgetBits); }
inline Numbers Codes(Workbench& bench) { return OfEachUnit(bench, &MacroblockData::quantiserCode); }

/// Runs an allocator on every worker, for as many pictures. `setUp(n)` prepares picture n, between
/// pictures on the first worker while the others wait.
template <class Allocator, class SetUp>
void Allocate(Workbench& bench, int pictures, SetUp setUp) {
  setUp(0);
  const FieldQuantiserState state(bench.format);
  const Numbers rowGroups(bench.grid.unitRows);
  const auto tapeBuffers = std::make_shared<TapeAllocationBuffers>(bench.format, bench.control);
  const auto laneBuffers = std::make_shared<LaneBuffers>(bench.format, bench.control);
  bench.RunWorkers([&](Workbench::Worker& worker) {
    RowQuantiserPairs pairs(bench.grid.unitRows);
    const AllocationContext context{worker.fields, state, rowGroups, pairs};
    Allocator allocator = [&] {
      if constexpr (std::is_constructible_v<Allocator, AllocationContext>) {
        return Allocator(context);
      } else {
        return Allocator(context, worker.tables);
      }
    }();
    allocator.SetSharedAllocationData(tapeBuffers);
    if constexpr (std::is_base_of_v<CBitAllocateEx, Allocator>)
      allocator.SetSharedBuffers(laneBuffers);
    for (int n = 0; n < pictures; ++n) {
      if (n > 0) {
        bench.barrier.Wait("picture done");
        if (worker.coding.worker.IsFirst()) setUp(n);
        bench.barrier.Wait("picture set up");
      }
      allocator.AllocatePicture();
    }
  });
}

template <class Allocator>
void Allocate(Workbench& bench, int pictures = 1) {
  Allocate<Allocator>(bench, pictures, [](int) {});
}

}  // namespace quarn_ostel_zi4dov_encoder::test
