#include "bitstream/MacroBlockEncoder.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "bitstream/StartCodes.h"
#include "support/Prefetch.h"
#include "support/platform/Processor.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// A slice header, a macroblock header and the stuffing after them.
constexpr uint32_t kMaxOverheadBits = kStartCodeBits + 16 + 6 + 8 + 32;

void PrefetchForWriting(const MacroblockData& unit, uint32_t blocks) {
  if (unit.dctCoded) {
    Prefetch(unit.coefficients, blocks * sizeof(CoefficientBlock));
  } else {
    Prefetch(unit.samples, blocks * sizeof(SampleBlock));
  }
}

}  // namespace

ChunkTable::ChunkTable(uint32_t workers) {
  for (uint32_t field = 0; field < kMaxFields; ++field) {
    ThreadChunkLengths[field].resize(workers);
    ThreadChunkOffsets[field].resize(workers);
  }
}

uint64_t ChunkTable::FieldBits(uint32_t field) const {
  return std::reduce(ThreadChunkLengths[field].begin(), ThreadChunkLengths[field].end(),
                     uint64_t{0});
}

CMacroBlockEncoder::CMacroBlockEncoder(const FieldContext& context, ChunkTable& chunkTable)
    : coding_(context.coding),
      context_(context),
      chunkTable_(chunkTable),
      share_(ShareOfField()),
      macroblockNumberBits_(
          std::clamp<uint32_t>(std::bit_width(coding_.grid.macroblocksPerField - 1), 1, 16)) {
  if (IsSSSE3Supported()) {
    dctEncoder_ = std::make_unique<CStudioBlockOutputEncoderDCT_SSE3>(coding_);
    dpcmEncoder_ = std::make_unique<CStudioBlockOutputEncoderDPCM_SSE3>(coding_);
  } else {
    dctEncoder_ = std::make_unique<CStudioBlockOutputEncoderDCT>(coding_);
    dpcmEncoder_ = std::make_unique<CStudioBlockOutputEncoderDPCM>(coding_);
  }

  // Sized for the worst DCT macroblock, which is longer than the worst DPCM one, so that coding
  // needs no checks. Left uninitialised, the pages that no picture reaches cost no memory.
  const size_t worstBits =
      kMaxOverheadBits + coding_.layout.blockCount * CStudioBlockOutputEncoderDCT::kMaxBlockBits;
  const size_t capacity = share_.size() * (worstBits / 8 + 1) + BitWriter::kSlackBytes;
  for (uint32_t field = 0; field < coding_.grid.fieldCount; ++field) {
    chunks_[field] = std::make_unique_for_overwrite<uint8_t[]>(capacity);
  }
}

// Whole slice groups; when they don't divide evenly, the first workers take one more.
IndexRange CMacroBlockEncoder::ShareOfField() const {
  const uint32_t groups = coding_.grid.macroblocksPerField / SliceGroupSize();
  const auto start = [&](uint32_t worker) {
    const uint32_t count = coding_.worker.count;
    return (groups / count * worker + std::min(worker, groups % count)) * SliceGroupSize();
  };
  return {start(coding_.worker.index), start(coding_.worker.index + 1)};
}

void CMacroBlockEncoder::EncodeMacroBlocks() {
  for (uint32_t f = 0; f < coding_.grid.fieldCount; ++f) {
    bits_ = BitWriter(chunks_[f].get());
    if (share_.size() != 0) {
      const FieldCoding field = context_.Field(f);
      dctEncoder_->BeginField(field);
      EncodeField(field, share_.MovedBy(f * coding_.grid.macroblocksPerField));
      WordAlign();
    }
    chunkTable_.ThreadChunkLengths[f][coding_.worker.index] =
        static_cast<uint32_t>(bits_.BitCount());
  }
}

void CMacroBlockEncoder::ComputeThreadOffsets() {
  const uint32_t worker = coding_.worker.index;
  for (uint32_t f = 0; f < coding_.grid.fieldCount; ++f) {
    const auto lengths = chunkTable_.ThreadChunkLengths[f].begin();
    chunkTable_.ThreadChunkOffsets[f][worker] = std::reduce(lengths, lengths + worker);
  }
}

void CMacroBlockEncoder::WriteMacroBlockData(const PictureLayout& layout) {
  const uint32_t worker = coding_.worker.index;
  for (uint32_t f = 0; f < coding_.grid.fieldCount; ++f) {
    const uint64_t offset =
        layout.fields[f].macroblockData + chunkTable_.ThreadChunkOffsets[f][worker] / 8;
    std::copy_n(chunks_[f].get(), chunkTable_.ThreadChunkLengths[f][worker] / 8,
                coding_.picture.output + offset);
  }
}

void CMacroBlockEncoder::WriteSliceHeader(uint32_t position, uint32_t quantiserCode) {
  ByteAlign();
  PutBits(kStartCodeBits, kSliceStartCode);
  PutBits(macroblockNumberBits_, position % coding_.grid.macroblocksPerField);
  PutBits(5, quantiserCode);
  PutBits(1, 0);  // slice_extension_flag
  dctEncoder_->SelectResetDCPredictors();
}

void CMacroBlockEncoder::WriteDpcmMacroblock(const MacroblockData& unit) {
  PutBits(3, 0b010 | unit.dpcmDirection);
  dpcmEncoder_->EncodeMacroBlock(unit, bits_);
}

uint32_t CMacroBlockEncoder::WriteDctMacroblock(const MacroblockData& unit, bool sendQuantiser) {
  if (sendQuantiser) {
    PutBits(8, 0b101 << 5 | unit.quantiserCode);
  } else {
    PutBits(2, 0b11);
  }
  const uint64_t before = bits_.BitCount();
  dctEncoder_->PrepareQuantiser(unit.quantiserCode);
  dctEncoder_->EncodeMacroBlock(unit, bits_);
  dctEncoder_->SelectRunningDCPredictors();
  return static_cast<uint32_t>(bits_.BitCount() - before);
}

void CMacroBlockEncoderTARVEX::EncodeField(const FieldCoding& /*field*/, IndexRange positions) {
  for (const uint32_t group : IndexRange{positions.first, positions.limit, SliceGroupSize()}) {
    for (const uint32_t slice :
         IndexRange{group, group + SliceGroupSize(), coding_.format.macroblocksPerSlice}) {
      EncodeSlice(slice);
    }
    // Padding every group, not only a chunk's last, makes the bytes the same for any worker count.
    WordAlign();
  }
}

void CMacroBlockEncoderTARVEX::EncodeSlice(uint32_t first) {
  constexpr uint32_t kNoCode = 0;
  uint32_t lastCode = coding_.CodedUnit(first).quantiserCode;
  WriteSliceHeader(first, lastCode);
  for (const uint32_t position : IndexRange{first, first + coding_.format.macroblocksPerSlice}) {
    PrefetchForWriting(coding_.UnitAhead(position), coding_.layout.blockCount);
    const MacroblockData& unit = coding_.CodedUnit(position);
    if (unit.dctCoded) {
      WriteDctMacroblock(unit,
                         coding_.format.alwaysSendQuantiser || unit.quantiserCode != lastCode);
      lastCode = unit.quantiserCode;
    } else {
      WriteDpcmMacroblock(unit);
      lastCode = kNoCode;
    }
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
