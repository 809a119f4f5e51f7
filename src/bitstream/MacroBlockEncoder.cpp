/*
 * Codes slices and macroblocks into a private buffer for each worker, then moves them to their
 * place in the host's buffer. EncodeMacroBlocks takes chunks from the walk, has the subclass write
 * each one through EncodeField and publishes its length in the shared ChunkTable. Once every
 * worker has done so, ComputeThreadOffsets turns the lengths into offsets, and WriteMacroBlockData
 * copies the chunks there. The calls must come in this order, since each relies on what the
 * earlier ones left in codedChunks_ and the table.
 */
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
    // The new entries are zero, so those beyond the chunks in use add nothing to FieldBits.
    ThreadChunkLengths[field].resize(workers * kMaxChunksPerWorker);
    ThreadChunkOffsets[field].resize(workers * kMaxChunksPerWorker);
  }
}

uint64_t ChunkTable::FieldBits(uint32_t field) const {
  return std::reduce(ThreadChunkLengths[field].begin(), ThreadChunkLengths[field].end(),
                     uint64_t{0});
}

// With 4 workers, 34 slice groups and a limit of 16, each worker gets 34 / 4 = 8 chunks, which
// makes 32 for the field. Fewer groups than workers still give one chunk for each worker, some of
// them empty.
CMacroBlockEncoder::CMacroBlockEncoder(const FieldContext& context, ChunkTable& chunkTable,
                                       uint32_t chunksPerWorker)
    : coding_(context.coding),
      context_(context),
      chunkTable_(chunkTable),
      chunksPerField_(coding_.worker.count *
                      std::clamp(SliceGroupCount() / coding_.worker.count, 1u, chunksPerWorker)),
      ownChunks_(coding_.worker.Contiguous(coding_.grid.fieldCount * chunksPerField_)),
      macroblockNumberBits_(
          std::clamp<uint32_t>(std::bit_width(coding_.grid.macroblocksPerField - 1), 1, 16)) {
  if (IsSSSE3Supported()) {
    dctEncoder_ = std::make_unique<CStudioBlockOutputEncoderDCT_SSE3>(coding_);
    dpcmEncoder_ = std::make_unique<CStudioBlockOutputEncoderDPCM_SSE3>(coding_);
  } else {
    dctEncoder_ = std::make_unique<CStudioBlockOutputEncoderDCT>(coding_);
    dpcmEncoder_ = std::make_unique<CStudioBlockOutputEncoderDPCM>(coding_);
  }

  // Sized for the worst case, so that coding needs no checks. Left uninitialised, the pages that no
  // picture reaches cost no memory.
  buffer_ = std::make_unique_for_overwrite<uint8_t[]>(ChunkLimit() * WorstChunkBytes() +
                                                      BitWriter::kSlackBytes);
  codedChunks_.reserve(ChunkLimit());
}

// When the slice groups don't divide evenly, the first chunks take one more.
IndexRange CMacroBlockEncoder::PositionsOf(uint32_t field, uint32_t chunk) const {
  const uint32_t groups = SliceGroupCount();
  const auto start = [&](uint32_t n) {
    // 10 groups in 4 chunks start at groups 0, 3, 6 and 8 and end at 10.
    return (groups / chunksPerField_ * n + std::min(n, groups % chunksPerField_)) *
           SliceGroupSize();
  };
  return IndexRange{start(chunk), start(chunk + 1)}.MovedBy(field *
                                                            coding_.grid.macroblocksPerField);
}

// The worst DCT macroblock is longer than the worst DPCM one.
size_t CMacroBlockEncoder::WorstChunkBytes() const {
  const size_t worstBits =
      kMaxOverheadBits + coding_.layout.blockCount * CStudioBlockOutputEncoderDCT::kMaxBlockBits;
  // Chunk 0 is never smaller than another, so its size bounds them all. The overhead is counted
  // for every macroblock, and the added 1 rounds the bits up to whole bytes.
  return PositionsOf(0, 0).size() * (worstBits / 8 + 1);
}

void CMacroBlockEncoder::EncodeMacroBlocks() {
  bits_ = BitWriter(buffer_.get());
  codedChunks_.clear();
  Walker walker = coding_.BeginWalk(Walk::kCoding, {ownChunks_});
  // The buffer has room for this many worst chunks, so the limit is tested before the walk gives
  // out another. With 8 own chunks it is 12.
  while (codedChunks_.size() < ChunkLimit()) {
    const auto stretch = walker.Next();
    if (!stretch) break;
    // Rows count the chunks through both fields: with 32 to a field, row 37 is chunk 5 of field 1.
    EncodeChunk(stretch->row / chunksPerField_, stretch->row % chunksPerField_);
  }
}

void CMacroBlockEncoder::EncodeChunk(uint32_t field, uint32_t chunk) {
  const FieldCoding fieldCoding = context_.Field(field);
  // The field's parameters are set again only when the chunk coded just before belonged to the
  // other field.
  if (codedChunks_.empty() || codedChunks_.back().field != field) {
    dctEncoder_->BeginField(fieldCoding);
  }
  const uint64_t start = bits_.BitCount();
  // An empty chunk skips EncodeField, which expects at least one slice group, but still publishes
  // a length of 0.
  if (const IndexRange positions = PositionsOf(field, chunk); positions.size() != 0) {
    EncodeField(fieldCoding, positions);
    WordAlign();
  }
  chunkTable_.ThreadChunkLengths[field][chunk] = static_cast<uint32_t>(bits_.BitCount() - start);
  codedChunks_.push_back({field, chunk, buffer_.get() + start / 8});
}

void CMacroBlockEncoder::ComputeThreadOffsets() {
  for (const CodedChunk& chunk : codedChunks_) {
    // Lengths of 96, 64, 0 and 128 bits give offsets of 0, 96, 160 and 160. A worker fills in only
    // the chunks it coded, but reads the lengths of all that precede them in the field.
    const auto lengths = chunkTable_.ThreadChunkLengths[chunk.field].begin();
    chunkTable_.ThreadChunkOffsets[chunk.field][chunk.index] =
        std::reduce(lengths, lengths + chunk.index);
  }
}

void CMacroBlockEncoder::WriteMacroBlockData(const PictureLayout& layout) {
  for (const auto& [field, index, bytes] : codedChunks_) {
    // Whole words make both divisions by 8 exact. The chunks' ranges in the output don't overlap,
    // so the workers can copy at the same time.
    const uint64_t offset =
        layout.fields[field].macroblockData + chunkTable_.ThreadChunkOffsets[field][index] / 8;
    std::copy_n(bytes, chunkTable_.ThreadChunkLengths[field][index] / 8,
                coding_.picture.output + offset);
  }
}

void CMacroBlockEncoder::WriteSliceHeader(uint32_t position, uint32_t quantiserCode) {
  ByteAlign();
  PutBits(kStartCodeBits, kSliceStartCode);
  // Positions run on through the second field, whereas the number sent starts from 0 in each.
  PutBits(macroblockNumberBits_, position % coding_.grid.macroblocksPerField);
  PutBits(5, quantiserCode);
  PutBits(1, 0);  // slice_extension_flag
  // Holds for the first DCT macroblock of the slice; WriteDctMacroblock switches to the running
  // predictors after it.
  dctEncoder_->SelectResetDCPredictors();
}

void CMacroBlockEncoder::WriteDpcmMacroblock(const MacroblockData& unit) {
  PutBits(3, 0b010 | unit.dpcmDirection);
  dpcmEncoder_->EncodeMacroBlock(unit, bits_);
}

uint32_t CMacroBlockEncoder::WriteDctMacroblock(const MacroblockData& unit, bool sendQuantiser) {
  if (sendQuantiser) {
    // The code must stay below 32, or it would spill into the 101 in front of it. Code 12 gives
    // 10101100.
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
  // The slice header carries this code, so a DCT macroblock in first place need not repeat it.
  uint32_t lastCode = coding_.CodedUnit(first).quantiserCode;
  WriteSliceHeader(first, lastCode);
  for (const uint32_t position : IndexRange{first, first + coding_.format.macroblocksPerSlice}) {
    PrefetchForWriting(coding_.UnitAhead(position), coding_.layout.blockCount);
    const MacroblockData& unit = coding_.CodedUnit(position);
    if (unit.dctCoded) {
      // For codes 10, 10, 12, then a DPCM macroblock, then 12, the third and the fifth send their
      // code, unless the format wants it sent every time.
      WriteDctMacroblock(unit,
                         coding_.format.alwaysSendQuantiser || unit.quantiserCode != lastCode);
      lastCode = unit.quantiserCode;
    } else {
      WriteDpcmMacroblock(unit);
      // Makes the next DCT macroblock send its code even if the last DCT one had the same.
      lastCode = kNoCode;
    }
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
