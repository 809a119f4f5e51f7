#pragma once

#include <array>
#include <cstdint>

#include "analysis/AnalysisContext.h"
#include "bitstream/TablesInForce.h"
#include "transform/BlockObserver.h"
#include "transform/kernels/SampleKernels.h"

namespace quarn_ostel_zi4dov_encoder {

/// Decides each field's precision class and quantiser scale, and estimates its quantiser code.
///
/// Two things are measured. Neighbour differences give the field's *complexity*, which suggests a
/// class. The low bits of the block sums betray a picture that has been coded before, and at which
/// precision; if the components *vote* for a class, a field near the border is moved into it, so
/// that repeated coding loses as little as it can.
class CEstimateQ : public IBlockObserver {
 public:
  /// A vote, or a component's detected class, that names no class.
  static constexpr uint8_t kUndecided = 4;

  struct Decision {
    uint8_t precisionClass;
    uint32_t qScaleType;
    uint32_t complexity;

    uint8_t TargetScale() const { return static_cast<uint8_t>(complexity >> precisionClass); }
  };

  CEstimateQ(const AnalysisContext& context, TablesInForce& tables);
  ~CEstimateQ() override = default;

  /// Measures the macroblock rows that the worker takes into its entries of the shared buffers.
  void CollectBlockStatistics();

  /// The same, as the observer of another walk over the positions: clears the worker's entries,
  /// which must come before that walk begins.
  IBlockObserver& StartBlockStatistics();

  void BeginStretch(const Stretch& stretch) override;
  void Observe(uint32_t position, std::span<const SampleBlock> blocks) override;
  void EndStretch(const Stretch& stretch) override;

  /// Merges the entries of all workers, after a barrier wait, and updates the FieldQuantiserState.
  /// Switches the matrices of a busy picture in the formats that allow it.
  void EstimatePicture();

  virtual uint8_t VoteComponents(uint8_t a, uint8_t b, uint8_t c) const;

  Decision SelectPrecisionClass(uint8_t vote, uint32_t complexity) const;

 protected:
  const FormatRecord& format_;
  uint32_t differenceShift_;

 private:
  uint32_t LinesInside(uint32_t row, uint32_t half) const;
  void RoundRow(uint32_t row);

  PerField<Decision> EstimateGroup(uint32_t group);
  uint8_t Vote(uint32_t group, uint32_t field) const;
  DifferenceSums MergeDifferences(uint32_t group, uint32_t field) const;
  uint32_t Complexity(const DifferenceSums& sums, bool undecided) const;
  void NoteComplexityChange(uint32_t group, const PerField<Decision>& decisions);

  AnalysisContext context_;
  TablesInForce& tables_;

  /// The stretch being measured.
  uint32_t field_ = 0;
  std::array<uint32_t, 2> linesOfHalf_{};
  LineDifferences differences_[kMaxMacroblockGroups][kComponentCount][2];
};

/// Votes by exact agreement only, and weighs the differences at full resolution.
class CEstimateQExtendedTARVEX : public CEstimateQ {
 public:
  CEstimateQExtendedTARVEX(const AnalysisContext& context, TablesInForce& tables)
      : CEstimateQ(context, tables) {
    differenceShift_ = 0;
  }

  uint8_t VoteComponents(uint8_t a, uint8_t b, uint8_t c) const override;
};

}  // namespace quarn_ostel_zi4dov_encoder
