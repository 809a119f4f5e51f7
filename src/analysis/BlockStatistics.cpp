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
uint32_t RoundedLineSums(const uint32_t (&lines)[8][4]) {
  uint32_t sum = 0;
  for (const auto& lanes : lines) sum += (std::reduce(lanes, lanes + 4) % (1u << 23) + 64) / 128;
  return sum;
}

}  // namespace

// Rows are measured independently, so the worker starts with those that it has just transformed.
void CEstimateQ::CollectBlockStatistics() {
  const CodingContext& coding = context_.coding;
  context_.buffers.ThreadDifferenceSums[coding.worker.index] = {};
  context_.buffers.ThreadBlockSumCounts[coding.worker.index] = {};
  Walker walker =
      coding.BeginWalk(Walk::kStatistics, {coding.worker.Contiguous(coding.grid.macroblockRows)});
  while (const auto stretch = walker.Next()) MeasureRow(stretch->row);
}

uint32_t CEstimateQ::LinesInside(uint32_t row, uint32_t half) const {
  const MacroblockGrid& grid = context_.coding.grid;
  const uint32_t fieldLines = (format_.pictureLines + grid.fieldCount - 1) / grid.fieldCount;
  const uint32_t firstLine = 16 * (row % (grid.macroblockRows / grid.fieldCount)) + 8 * half;
  return std::min(fieldLines - std::min(fieldLines, firstLine), 8u);
}

void CEstimateQ::MeasureRow(uint32_t row) {
  const CodingContext& coding = context_.coding;
  const uint32_t first = row * coding.grid.macroblocksPerRow;
  const uint32_t field = coding.grid.FieldOfPosition(first);
  const uint32_t linesOfHalf[] = {LinesInside(row, 0), LinesInside(row, 1)};
  auto& counts = context_.buffers.ThreadBlockSumCounts[coding.worker.index];
  auto& sums = context_.buffers.ThreadDifferenceSums[coding.worker.index];

  LineDifferences differences[kMaxMacroblockGroups][kComponentCount][2] = {};
  std::array<SampleBlock, kMaxBlocks> buffer;
  const std::span blocks(buffer.data(), coding.layout.blockCount);
  for (const uint32_t position : IndexRange{first, first + coding.grid.macroblocksPerRow}) {
    const uint32_t group = context_.buffers.MacroblockGroupTable[position];
    context_.source.GatherBlocks(position, blocks);
    for (uint32_t b = 0; b < blocks.size(); ++b) {
      const uint32_t component = MacroblockLayout::ComponentOfBlock(b);
      const uint32_t half = MacroblockLayout::HalfOfBlock(b);
      AddLineDifferences(blocks[b].data(), linesOfHalf[half], differences[group][component][half]);
      if (linesOfHalf[half] == 8) {
        CountBlockSum(SumSamples(blocks[b].data(), kBlockSize), counts[group][field][component]);
      }
    }
  }

  for (uint32_t group = 0; group < context_.GroupCount(); ++group) {
    for (uint32_t c = 0; c < kComponentCount; ++c) {
      for (const LineDifferences& half : differences[group][c]) {
        sums[group][field].horizontal[c] += RoundedLineSums(half.horizontal);
        sums[group][field].vertical[c] += RoundedLineSums(half.vertical);
      }
    }
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
