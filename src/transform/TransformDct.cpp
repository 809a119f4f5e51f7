#include "transform/TransformDct.h"

#include <array>
#include <span>
#include <stdexcept>

#include "support/Prefetch.h"
#include "support/platform/Processor.h"
#include "transform/kernels/DctKernels.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

void TransformWithFast32(const SampleBlock& block, CoefficientBlock& out) {
  alignas(16) int32_t columns[kBlockSize];
  WidenTransposed(block.data(), columns);
  ForwardDctFast32(columns, out.data());
}

}  // namespace

void CTransformDCT::TransformMacroblocks() {
  std::array<SampleBlock, kMaxBlocks> buffer;
  const std::span blocks(buffer.data(), context_.layout.blockCount);
  context_.ForEachPosition(Walk::kTransform, [&](uint32_t position) {
    for (const uint32_t index : context_.shuffleLists[position]) {
      const MacroblockData& unit = context_.macroblocks[index];
      if (scope_ == TransformScope::kDctUnits && !unit.dctCoded) continue;
      source_.GatherBlocks(position, blocks);
      const CoefficientBlock* ahead = context_.UnitAhead(position).coefficients;
      for (size_t b = 0; b < blocks.size(); ++b) {
        Prefetch(ahead + b, sizeof(CoefficientBlock));
        TransformBlock(blocks[b], unit.coefficients[b]);
      }
    }
  });
}

void CTransformDctTARVEX::TransformBlock(const SampleBlock& block, CoefficientBlock& out) const {
  ForwardDctExactSse2(block.data(), out.data(), TiesAwayFromZero());
}

void CTransformDctTARVEX_SSSE3::TransformBlock(const SampleBlock& block,
                                               CoefficientBlock& out) const {
  ForwardDctExactSsse3(block.data(), out.data(), TiesAwayFromZero());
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
