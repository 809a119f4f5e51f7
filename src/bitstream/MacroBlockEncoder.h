#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "bitstream/BitWriter.h"
#include "bitstream/BlockOutputEncoderDct.h"
#include "bitstream/DpcmCoding.h"
#include "bitstream/FieldContext.h"
#include "bitstream/PictureLayout.h"

namespace quarn_ostel_zi4dov_encoder {

/// A field is coded in *chunks* of whole slice groups, each into the buffer of the worker that
/// takes it. Here the workers tell each other of them, by field and chunk, in bits and always in
/// whole 32-bit words.
struct ChunkTable {
  static constexpr uint32_t kMaxChunksPerWorker = 16;

  explicit ChunkTable(uint32_t workers);

  uint64_t FieldBits(uint32_t field) const;

  std::array<std::vector<uint32_t>, kMaxFields> ThreadChunkLengths;
  std::array<std::vector<uint32_t>, kMaxFields> ThreadChunkOffsets;  ///< Within the field's data.
};

class IMacroBlockEncoder {
 public:
  virtual ~IMacroBlockEncoder() = default;

  /// Codes the chunks that the worker takes and publishes their lengths.
  virtual void EncodeMacroBlocks() = 0;

  /// Places them, once all workers have published theirs.
  virtual void ComputeThreadOffsets() = 0;

  /// Copies them into the host's buffer.
  virtual void WriteMacroBlockData(const PictureLayout& layout) = 0;
};

/// The slice and macroblock layers. A subclass walks the slices and picks the quantisers.
class CMacroBlockEncoder : public IMacroBlockEncoder {
 public:
  /// A field is cut into `chunksPerWorker` chunks for each worker, if it has that many slice
  /// groups.
  CMacroBlockEncoder(const FieldContext& context, ChunkTable& chunkTable, uint32_t chunksPerWorker);

  void EncodeMacroBlocks() override;
  void ComputeThreadOffsets() override;
  void WriteMacroBlockData(const PictureLayout& layout) override;

 protected:
  /// Writes the slices of the given positions: whole slice groups, at least one.
  virtual void EncodeField(const FieldCoding& field, IndexRange positions) = 0;

  void WriteSliceHeader(uint32_t position, uint32_t quantiserCode);
  void WriteDpcmMacroblock(const MacroblockData& unit);
  /// Returns the bits of the blocks alone.
  uint32_t WriteDctMacroblock(const MacroblockData& unit, bool sendQuantiser);

  void PutBits(uint32_t count, uint32_t value) { bits_.PutBits(count, value); }
  void ByteAlign() { bits_.AlignTo(8); }
  void WordAlign() { bits_.AlignTo(32); }

  uint32_t SliceGroupSize() const {
    return coding_.format.macroblocksPerSlice * coding_.format.sliceGroupFactor;
  }

  const CodingContext& coding_;

 private:
  struct CodedChunk {
    uint32_t field;
    uint32_t index;
    const uint8_t* bytes;
  };

  uint32_t SliceGroupCount() const { return coding_.grid.macroblocksPerField / SliceGroupSize(); }
  IndexRange PositionsOf(uint32_t field, uint32_t chunk) const;
  /// The most that the worker codes: its own, and half as many again for others.
  uint32_t ChunkLimit() const { return ownChunks_.size() * 3 / 2; }
  size_t WorstChunkBytes() const;
  void EncodeChunk(uint32_t field, uint32_t chunk);

  FieldContext context_;
  ChunkTable& chunkTable_;
  const uint32_t chunksPerField_;
  const IndexRange ownChunks_;  ///< Counted through both fields.
  const uint32_t macroblockNumberBits_;
  std::unique_ptr<CStudioBlockOutputEncoderDCT> dctEncoder_;
  std::unique_ptr<CStudioBlockOutputEncoderDPCM> dpcmEncoder_;
  std::unique_ptr<uint8_t[]> buffer_;
  std::vector<CodedChunk> codedChunks_;
  BitWriter bits_;
};

/// Writes the modes and codes that the rate control has chosen.
class CMacroBlockEncoderTARVEX : public CMacroBlockEncoder {
 public:
  CMacroBlockEncoderTARVEX(const FieldContext& context, ChunkTable& chunkTable)
      : CMacroBlockEncoder(context, chunkTable, ChunkTable::kMaxChunksPerWorker) {}

 private:
  void EncodeField(const FieldCoding& field, IndexRange positions) override;
  void EncodeSlice(uint32_t first);
};

}  // namespace quarn_ostel_zi4dov_encoder
