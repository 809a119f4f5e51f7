#include "transform/TransformDct.h"

#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>

#include "support/Prefetch.h"
#include "support/platform/Processor.h"
#include "transform/kernels/DctKernels.h"
#include "transform/kernels/StreamCopy.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

void TransformWithFast32(const SampleBlock& block, CoefficientBlock& out) {
  alignas(16) int32_t columns[kBlockSize];
  WidenTransposed(block.data(), columns);
  ForwardDctFast32(columns, out.data());
}

}  // namespace

void CTransformDCT::TransformMacroblocks(IBlockObserver* observer) {
  TransformPositions(nullptr, observer);
}

void CTransformDCT::GatherAndTransformMacroblocks(const CPreprocessDPCM& gathering,
                                                  IBlockObserver* observer) {
  TransformPositions(&gathering, observer);
}

// In a pool of four or more workers the coefficients and the DPCM samples are streamed past the
// caches: later phases read them, mostly on other processors and long after they would have left
// this one's cache, and the lines need not be read before they are written. With fewer workers the
// shared cache still holds much of them when they are read, and plain stores are as quick or
// quicker.
void CTransformDCT::TransformPositions(const CPreprocessDPCM* gathering, IBlockObserver* observer) {
  if (observer && scope_ != TransformScope::kAllUnits) {
    throw std::logic_error("Only a walk over all units can be observed");
  }
  const bool stream = StreamsPastCaches(context_.worker.count);
  std::array<SampleBlock, kMaxBlocks> buffer;
  std::array<SampleBlock, kMaxBlocks> staging;
  CoefficientBlock coefficients;
  const std::span blocks(buffer.data(), context_.layout.blockCount);
  // Where each block lies in a unit's DPCM samples, and how far apart its lines are.
  std::array<uint32_t, kMaxBlocks> blockStart{};
  std::array<uint32_t, kMaxBlocks> linePitch{};
  for (uint32_t b = 0; b < blocks.size(); ++b) {
    const ComponentLayout& region =
        context_.layout.components[MacroblockLayout::ComponentOfBlock(b)];
    blockStart[b] = GatheredBlockStart(b);
    linePitch[b] = region.width;
  }
  const auto transformPosition = [&](uint32_t position) {
    const MacroblockData& ahead = context_.UnitAhead(position);
    context_.PrefetchGeometryAhead(position);
    if (gathering && !stream) Prefetch(ahead.samples, blocks.size() * sizeof(SampleBlock));
    for (const uint32_t index : context_.shuffleLists[position]) {
      MacroblockData& unit = context_.macroblocks[index];
      const MacroblockSamples samples = stream ? staging.data()->data() : unit.samples;
      if (gathering && stream) gathering->PreprocessUnitThrough(position, unit, samples);
      if (gathering && !stream) gathering->PreprocessUnit(position, unit);
      if (scope_ == TransformScope::kDctUnits && !unit.dctCoded) continue;
      if (!gathering) source_.GatherBlocks(position, blocks);
      for (uint32_t b = 0; b < blocks.size(); ++b) {
        CoefficientBlock& out = stream ? coefficients : unit.coefficients[b];
        if (!stream) Prefetch(ahead.coefficients + b, sizeof(CoefficientBlock));
        if (gathering) {
          // Only an observer needs the blocks themselves.
          TransformLines(samples + blockStart[b], linePitch[b], observer ? &blocks[b] : nullptr,
                         out);
        } else {
          TransformBlock(blocks[b], out);
        }
        if (stream) {
          StreamCopy(coefficients.data(), unit.coefficients[b].data(), sizeof(CoefficientBlock));
        }
      }
    }
  };

  const uint32_t width = context_.grid.macroblocksPerRow;
  Walker walker = context_.BeginWalk(
      Walk::kTransform, {context_.worker.Contiguous(context_.grid.macroblockRows), width,
                         CodingContext::kStretchWidth});
  while (const auto stretch = walker.Next()) {
    if (observer) observer->BeginStretch(*stretch);
    for (const uint32_t position : stretch->columns.MovedBy(stretch->row * width)) {
      transformPosition(position);
      // Every unit of the position has left the same blocks behind.
      if (observer) observer->Observe(position, blocks);
    }
    if (observer) observer->EndStretch(*stretch);
  }
  if (stream) StreamFence();
}

// A block is the square of its component's region that the geometry places it on, and a sample
// outside the picture takes the component's fill value in both, so the region's samples hold the
// block exactly, at the edges too.
uint32_t CTransformDCT::GatheredBlockStart(uint32_t b) const {
  const ComponentLayout& region = context_.layout.components[MacroblockLayout::ComponentOfBlock(b)];
  return region.firstSample +
         8 * (MacroblockLayout::HalfOfBlock(b) * region.width + MacroblockLayout::ColumnOfBlock(b));
}

void CTransformDCT::TransformLines(const uint16_t* lines, uint32_t pitch, SampleBlock* copy,
                                   CoefficientBlock& out) const {
  SampleBlock own;
  SampleBlock& block = copy ? *copy : own;
  for (uint32_t y = 0; y < 8; ++y, lines += pitch) std::copy_n(lines, 8, block.data() + 8 * y);
  TransformBlock(block, out);
}

void CTransformDctTARVEX::TransformBlock(const SampleBlock& block, CoefficientBlock& out) const {
  ForwardDctExactSse2(block.data(), out.data(), TiesAwayFromZero());
}

void CTransformDctTARVEX_SSSE3::TransformBlock(const SampleBlock& block,
                                               CoefficientBlock& out) const {
  ForwardDctExactSsse3(block.data(), out.data(), TiesAwayFromZero());
}

void CTransformDctTARVEX_SSSE3::TransformLines(const uint16_t* lines, uint32_t pitch,
                                               SampleBlock* copy, CoefficientBlock& out) const {
  ForwardDctExactLinesSsse3(lines, pitch, copy ? copy->data() : nullptr, out.data(),
                            TiesAwayFromZero());
}

void CTransformDctTARVEX_ipp::TransformBlock(const SampleBlock& block,
                                             CoefficientBlock& out) const {
  ForwardDctFloat(block.data(), out.data());
}

void CTransformDctTARVEX_FullPrecisionHighSpeed::TransformBlock(const SampleBlock& block,
                                                                CoefficientBlock& out) const {
  TransformWithFast32(block, out);
}

void CTransformDctFullPrecisionHighSpeed::TransformBlock(const SampleBlock& block,
                                                         CoefficientBlock& out) const {
  TransformWithFast32(block, out);
}

void CTransformDctReducedPrecisionHighestSpeed::TransformBlock(const SampleBlock& block,
                                                               CoefficientBlock& out) const {
  alignas(16) int16_t columns[kBlockSize];
  HalveTransposed(block.data(), columns);
  ForwardDctFast16(columns, out.data());
}

std::unique_ptr<CTransformDCT> CreateTransform(const CodingContext& context,
                                               const ISampleSource& source, TransformScope scope) {
  switch (GetDctMode(context.control)) {
    case kDctBitExact:
      if (IsSSSE3Supported()) {
        return std::make_unique<CTransformDctTARVEX_SSSE3>(context, source, scope);
      }
      return std::make_unique<CTransformDctTARVEX>(context, source, scope);
    case kDctFast32:
      return std::make_unique<CTransformDctFullPrecisionHighSpeed>(context, source, scope);
    case kDctFast16:
      return std::make_unique<CTransformDctReducedPrecisionHighestSpeed>(context, source, scope);
    case kDctPattern:
      if (IsGenuineIntel()) {
        return std::make_unique<CTransformDctTARVEX_ipp>(context, source, scope);
      }
      return std::make_unique<CTransformDctTARVEX_FullPrecisionHighSpeed>(context, source, scope);
    default: throw std::invalid_argument("Unknown DCT mode");
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
