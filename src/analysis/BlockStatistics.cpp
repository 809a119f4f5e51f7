// The first phase of CEstimateQ.
#include <algorithm>
#include <bit>
#include <numeric>
#include <span>

#include "analysis/EstimateQ.h"
#include "transform/kernels/SampleKernels.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

void CountBlockSum(uint32_t sum, BlockSumCounts& counts) {
  // Which counter is due cannot be predicted, so a sum that counts nowhere adds 0 to the last.
  const int zeros = std::countr_zero(sum | 64);
  counts[6 - std::max(zeros, 2)] += zeros >= 2;
}

/// Each line's total over a macroblock row, held in 23 bits, is rounded by itself.
uint32_t RoundedLineSums(const std::array<uint32_t, 8>& lines) {
  uint32_t sum = 0;
  for (const uint32_t line : lines) sum += (line % (1u << 23) + 64) / 128;
  return sum;
}

}  // namespace

// Nobody takes a stretch of the worker's rows before its walk begins, and a picture that failed
// halfway leaves no count behind.
IBlockObserver& CEstimateQ::StartBlockStatistics() {
  const CodingContext& coding = context_.coding;
  context_.buffers.ThreadDifferenceSums[coding.worker.index] = {};
  context_.buffers.ThreadBlockSumCounts[coding.worker.index] = {};
  for (const uint32_t row : coding.worker.Contiguous(coding.grid.macroblockRows)) {
    context_.buffers.RowStretchesDone[row].store(0, std::memory_order_relaxed);
  }
  return *this;
}

// Rows are measured independently, so the worker starts with those that it has just transformed.
void CEstimateQ::CollectBlockStatistics() {
  const CodingContext& coding = context_.coding;
  StartBlockStatistics();
  std::array<SampleBlock, kMaxBlocks> buffer;
  const std::span blocks(buffer.data(), coding.layout.blockCount);
  const uint32_t width = coding.grid.macroblocksPerRow;
  Walker walker = coding.BeginWalk(
      Walk::kStatistics,
      {coding.worker.Contiguous(coding.grid.macroblockRows), width, CodingContext::kStretchWidth});
  while (const auto stretch = walker.Next()) {
    BeginStretch(*stretch);
    for (const uint32_t position : stretch->columns.MovedBy(stretch->row * width)) {
      context_.source.GatherBlocks(position, blocks);
      Observe(position, blocks);
    }
    EndStretch(*stretch);
  }
}

uint32_t CEstimateQ::LinesInside(uint32_t row, uint32_t half) const {
  const MacroblockGrid& grid = context_.coding.grid;
  const uint32_t fieldLines = (format_.pictureLines + grid.fieldCount - 1) / grid.fieldCount;
  const uint32_t firstLine = 16 * (row % (grid.macroblockRows / grid.fieldCount)) + 8 * half;
  return std::min(fieldLines - std::min(fieldLines, firstLine), 8u);
}

void CEstimateQ::BeginStretch(const Stretch& stretch) {
  const CodingContext& coding = context_.coding;
  field_ = coding.grid.FieldOfPosition(stretch.row * coding.grid.macroblocksPerRow);
  linesOfHalf_ = {LinesInside(stretch.row, 0), LinesInside(stretch.row, 1)};
  std::fill_n(&differences_[0][0][0], context_.GroupCount() * kComponentCount * 2,
              LineDifferences{});
}

void CEstimateQ::Observe(uint32_t position, std::span<const SampleBlock> blocks) {
  const uint32_t group = context_.buffers.MacroblockGroupTable[position];
  auto& counts = context_.buffers.ThreadBlockSumCounts[context_.coding.worker.index];
  for (uint32_t b = 0; b < blocks.size(); ++b) {
    const uint32_t component = MacroblockLayout::ComponentOfBlock(b);
    const uint32_t half = MacroblockLayout::HalfOfBlock(b);
    AddLineDifferences(blocks[b].data(), linesOfHalf_[half], differences_[group][component][half]);
    if (linesOfHalf_[half] == 8) {
      CountBlockSum(SumSamples(blocks[b].data(), kBlockSize), counts[group][field_][component]);
    }
  }
}

void CEstimateQ::EndStretch(const Stretch& stretch) {
  AnalysisBuffers& buffers = context_.buffers;
  const uint32_t groups = context_.GroupCount();
  const size_t slot = (size_t{stretch.row} * buffers.stretchesPerRow +
                       stretch.columns.first / CodingContext::kStretchWidth) *
                      groups;
  for (uint32_t g = 0; g < groups; ++g) {
    StretchLineSums& sums = buffers.StretchSums[slot + g];
    for (uint32_t c = 0; c < kComponentCount; ++c) {
      for (uint32_t half = 0; half < 2; ++half) {
        const LineDifferences& lanes = differences_[g][c][half];
        for (uint32_t y = 0; y < 8; ++y) {
          sums[c][half][0][y] = std::reduce(lanes.horizontal[y], lanes.horizontal[y] + 4);
          sums[c][half][1][y] = std::reduce(lanes.vertical[y], lanes.vertical[y] + 4);
        }
      }
    }
  }
  // The worker that completes the row sees the sums of all its stretches.
  std::atomic<uint32_t>& done = buffers.RowStretchesDone[stretch.row];
  if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == buffers.stretchesPerRow) {
    RoundRow(stretch.row);
  }
}

// Stretch totals add up modulo 2^32, so their sum over the row holds its 23 bits as one walk would.
void CEstimateQ::RoundRow(uint32_t row) {
  AnalysisBuffers& buffers = context_.buffers;
  const uint32_t groups = context_.GroupCount();
  const size_t first = size_t{row} * buffers.stretchesPerRow * groups;
  auto& sums = buffers.ThreadDifferenceSums[context_.coding.worker.index];
  for (uint32_t g = 0; g < groups; ++g) {
    for (uint32_t c = 0; c < kComponentCount; ++c) {
      for (uint32_t half = 0; half < 2; ++half) {
        std::array<std::array<uint32_t, 8>, 2> total{};
        for (uint32_t s = 0; s < buffers.stretchesPerRow; ++s) {
          const StretchLineSums& stretch = buffers.StretchSums[first + s * groups + g];
          for (uint32_t d = 0; d < 2; ++d) {
            for (uint32_t y = 0; y < 8; ++y) total[d][y] += stretch[c][half][d][y];
          }
        }
        sums[g][field_].horizontal[c] += RoundedLineSums(total[0]);
        sums[g][field_].vertical[c] += RoundedLineSums(total[1]);
      }
    }
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
