#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "records/ControlRecord.h"
#include "records/FormatRecord.h"
#include "records/MacroblockData.h"
#include "records/MacroblockGrid.h"
#include "records/ShuffleLists.h"
#include "records/SourceGeometry.h"
#include "records/WorkBalancer.h"
#include "records/WorkerShare.h"
#include "support/CyclicBarrier.h"

namespace quarn_ostel_zi4dov_encoder {

/// A picture as it is submitted. The host's thread writes it while no picture is in flight.
struct PictureState {
  std::array<const uint8_t*, kComponentCount> componentStart;
  uint8_t* output;
  uint32_t* sizeWord;
  ExtensionAndUserData* extension;  ///< All that the host has merged so far.
  bool endOfSequence;
  uint32_t bufferBytes = 0;  ///< What the size word held at submission; 0 for no check.
  uint32_t number = 0;
};

/// The choices that a rate control makes for a whole field.
struct FieldCodingParameters {
  uint32_t dctPrecision;  ///< 0 to 3; each step halves the quantiser's steps.
  bool qScaleType;        ///< Set for the non-linear quantiser scale.
};

/// What every stage of one worker may see. All of it outlives the stages.
struct CodingContext {
  /// Some tens of microseconds of work: little to wait for, yet far more than it costs to take.
  static constexpr uint32_t kStretchWidth = 32;

  const FormatRecord& format;
  const ControlRecord& control;
  MacroblockGrid grid;
  const MacroblockLayout& layout;
  std::span<MacroblockData> macroblocks;
  const ShuffleLists& shuffleLists;
  const PictureState& picture;
  CyclicBarrier& barrier;
  WorkBalancer& balancer;
  WorkerShare worker;

  /// The same over another record of the same geometry.
  CodingContext WithFormat(const FormatRecord& other) const {
    return {other,        control, grid,    layout,   macroblocks,
            shuffleLists, picture, barrier, balancer, worker};
  }

  MacroblockData& Unit(uint32_t row, uint32_t column) const {
    return macroblocks[row * grid.unitsPerRow + column];
  }

  MacroblockData& CodedUnit(uint32_t position) const {
    return macroblocks[shuffleLists.CodedUnit(position)];
  }

  /// The unit whose buffers a walk over the positions should prefetch, since the shuffle scatters
  /// them. The record of the unit after it is prefetched in turn.
  const MacroblockData& UnitAhead(uint32_t position) const {
    __builtin_prefetch(&CodedUnit(PositionAhead(position, kRecordsAhead)));
    return CodedUnit(PositionAhead(position, 1));
  }

  /// Fetches the source geometry of a position as far ahead as UnitAhead fetches records. Where
  /// the shuffle scatters the units, their records do not bring it in.
  void PrefetchGeometryAhead(uint32_t position) const {
    const MacroblockData& ahead = macroblocks[PositionAhead(position, kRecordsAhead)];
    __builtin_prefetch(&ahead.blockSampleOffset);
    __builtin_prefetch(&ahead.regionSampleOffset);
  }

  /// How many positions ahead a walk over them fetches records.
  static constexpr uint32_t kRecordsAhead = 3;

  /// The position `distance` on, or the last.
  uint32_t PositionAhead(uint32_t position, uint32_t distance) const {
    return std::min(position + distance, grid.macroblockCount - 1);
  }

  Walker BeginWalk(Walk walk, const WalkPlan& plan) const { return {balancer, walk, worker, plan}; }

  Walker BeginWalkOverUnits(Walk walk, WorkerShare rows) const {
    return BeginWalk(walk, {rows.RoundRobin(grid.unitRows), grid.unitsPerRow, kStretchWidth});
  }

  /// A walk over the lanes of consecutive unit rows.
  LaneWalker BeginWalkOverLanes(Walk walk, IndexRange rows) const {
    return {balancer, walk, worker, grid.unitsPerRow, rows};
  }

  /// Calls `work(position)` for the worker's part of a walk over the picture.
  template <class Work>
  void ForEachPosition(Walk walk, Work work) const {
    const uint32_t width = grid.macroblocksPerRow;
    Walker walker = BeginWalk(walk, {worker.Contiguous(grid.macroblockRows), width, kStretchWidth});
    while (const auto stretch = walker.Next()) {
      for (const uint32_t position : stretch->columns.MovedBy(stretch->row * width)) work(position);
    }
  }

  /// The unit rows of a field that fall to a share.
  IndexRange UnitRows(uint32_t field, WorkerShare share) const {
    return share.RoundRobin(grid.FirstUnitRow(field), grid.FirstUnitRow(field + 1));
  }
};

}  // namespace quarn_ostel_zi4dov_encoder
