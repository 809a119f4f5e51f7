/*
 * Decodes the slices of one field into macroblock records and picture samples, checking the syntax
 * on the way. ReadSlices builds a SliceDecoder, whose ReadAll reads slice headers and the
 * macroblocks behind them. Each macroblock is rebuilt in regions_, from DCT blocks or by DPCM
 * prediction, and copied from there to the picture. The quantiser code and the DC predictors carry
 * over between macroblocks and are set anew by each slice header.
 */
#include "kit/SliceDecoder.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

constexpr uint32_t kSliceStartCode = 0x1B7;

/// The samples of one component of a macroblock, [line][column].
using Region = std::array<std::array<uint16_t, 16>, 16>;

struct BlockPlace {
  int component, x, y;
};

/// In coding order; 4:2:2 has the first eight.
constexpr BlockPlace kBlockPlaces[12] = {{0, 0, 0}, {0, 8, 0}, {0, 0, 8}, {0, 8, 8},
                                         {1, 0, 0}, {2, 0, 0}, {1, 0, 8}, {2, 0, 8},
                                         {1, 8, 0}, {2, 8, 0}, {1, 8, 8}, {2, 8, 8}};

void AddScaled(Row& sum, float factor, const Row& row) {
  for (int x = 0; x < 8; ++x) sum[x] += factor * row[x];
}

// The constructor derives dcBits_ from the field's header values, so these must be set first.
// field_.macroblocks must start empty, because its size serves as the number of the next
// macroblock.
class SliceDecoder {
 public:
  SliceDecoder(BitReader& reader, const DecodedSequence& sequence, const AcTables& acTables,
               DecodedField& field, Picture& picture)
      : reader_(reader),
        sequence_(sequence),
        format_(sequence.format),
        acTables_(acTables),
        field_(field),
        picture_(picture),
        lineStep_(sequence.progressive ? 1 : 2),
        columns_((format_.width + 15) / 16),
        count_(columns_ * ((format_.height + 16 * lineStep_ - 1) / (16 * lineStep_))),
        dcBits_(format_.bitDepth + field.dctPrecision + field.intraDcPrecision) {}

  void ReadAll() {
    field_.macroblocks.reserve(count_);
    while (field_.macroblocks.size() < count_) {
      reader_.SkipStuffing();
      // Skips the 32-bit start code, whose own 23 leading zeros would otherwise count in the check
      // below.
      const size_t sliceBegin = reader_.BitPosition() + 32;
      ReadSliceHeader();
      const size_t first = field_.macroblocks.size();
      // No macroblock begins with two zero bits.
      do {
        reader_.Require(field_.macroblocks.size() < count_, "too many macroblocks");
        ReadMacroblock();
      } while (reader_.Peek(2) != 0);
      reader_.Require(!reader_.HoldsZeroRunSince(sliceBegin, 23),
                      "a start code's zeros in a slice");
      field_.macroblocks[first].startsSlice = true;
    }
  }

 private:
  void ReadSliceHeader() {
    reader_.Expect(32, kSliceStartCode, "slice_start_code");
    // Just wide enough for the highest number: 13 bits for 8160 macroblocks. A single macroblock
    // would give 0 bits, so 1 is the least.
    const uint32_t numberBits = std::max<uint32_t>(std::bit_width(count_ - 1), 1);
    reader_.Expect(numberBits, field_.macroblocks.size(), "macroblock_number");
    ReadQuantiser();
    reader_.Expect(1, 0, "slice_extension_flag");
    dcPredictors_.fill(1 << (dcBits_ - 1));
  }

  void ReadQuantiser() {
    quantiserCode_ = reader_.Read(5);
    reader_.Require(quantiserCode_ != 0, "quantiser_scale_code 0");
  }

  void ReadMacroblock() {
    const size_t begin = reader_.BitPosition();
    DecodedMacroblock macroblock;
    macroblock.dct = reader_.ReadFlag();
    if (macroblock.dct) {
      ReadDctMacroblock(macroblock);
    } else {
      reader_.ExpectMarker();
      macroblock.dpcmDirection = reader_.Read(1);
      for (int c = 0; c < 3; ++c) ReadDpcmRegion(c, macroblock);
    }
    macroblock.bits = reader_.BitPosition() - begin;
    // Must precede push_back, since the size is this macroblock's number only until then.
    for (int c = 0; c < 3; ++c) StoreRegion(c, field_.macroblocks.size());
    field_.macroblocks.push_back(macroblock);
  }

  void ReadDctMacroblock(DecodedMacroblock& macroblock) {
    macroblock.sendsQuantiser = !reader_.ReadFlag();
    if (macroblock.sendsQuantiser) {
      reader_.ExpectMarker();
      ReadQuantiser();
    }
    macroblock.quantiserScaleCode = quantiserCode_;

    const size_t blocks = format_.sampling == Sampling::k422 ? 8 : 12;
    for (const BlockPlace& place : std::span(kBlockPlaces, blocks)) {
      // Each coefficient is transformed along its row as it arrives: [vertical frequency][column].
      Block rows{};
      // Each extra bit of precision halves the step and doubles the predictor's range, so the
      // middle value stays put: 512 * 8 equals 1024 * 4.
      const float dcStep = 8.0f / (1 << (field_.dctPrecision + field_.intraDcPrecision));
      AddScaled(rows[0], ReadDc(place.component) * dcStep, basis_[0]);
      ReadAc(place.component, rows, macroblock);
      TransformColumns(rows, place);
    }
  }

  int ReadDc(int c) {
    const uint32_t size = (c == 0 || sequence_.rgb ? lumaDcSizes_ : chromaDcSizes_).Read(reader_);
    if (size > 0) dcPredictors_[c] += ReadSigned(size);
    if (size > 8) reader_.ExpectMarker();
    // One test rejects both ends: a negative predictor shifts to a negative number, and one too
    // large to at least 1.
    reader_.Require(dcPredictors_[c] >> dcBits_ == 0, "DC out of range");
    return dcPredictors_[c];
  }

  /// A magnitude of exactly `bits` bits, complemented when negative.
  int ReadSigned(uint32_t bits) {
    // A leading 1 marks a positive number: 101 is 5, while 010 is 2 - 8 + 1 = -5. This needs at
    // least one bit, hence the test of the size in ReadDc.
    const int value = reader_.Read(bits);
    return value >> (bits - 1) ? value : value - (1 << bits) + 1;
  }

  void ReadAc(int c, Block& rows, DecodedMacroblock& macroblock) {
    const Matrix& matrix = c == 0 ? field_.lumaMatrix : field_.chromaMatrix;
    const int scale = field_.qScaleType ? NonLinearScale(quantiserCode_) : 2 * quantiserCode_;
    const float step = static_cast<float>(scale) / (16 << field_.dctPrecision);

    // Position 0 is the DC. The symbol just read selects the next table; levels of 1 to 8 bits,
    // symbols 13 to 20, lead to tables 3 to 10.
    uint32_t position = 1, table = 0;
    while (const uint32_t symbol = acTables_[table].Read(reader_)) {
      int level;
      if (symbol <= 6) {  // A run; its level has a symbol of its own.
        position += ReadRun(symbol);
        table = 1;
        continue;
      } else if (symbol <= 12) {  // A run and a level of 1 or -1.
        position += ReadRun(symbol - 6);
        level = ReadSigned(1);
        table = 2;
      } else {
        level = symbol <= 20 ? ReadSigned(symbol - 12) : ReadEscapedLevel();
        table = symbol - 10;
      }
      // Runs can carry the position past the end, so this comes before it indexes kZigZag.
      reader_.Require(position < 64, "coefficient beyond the block");
      const uint32_t frequency = kZigZag[position];
      // The matrix is indexed by scan position, whereas the row and the basis come from the raster
      // frequency.
      AddScaled(rows[frequency / 8], step * level * matrix[position], basis_[frequency % 8]);
      macroblock.largestLevel = std::max<uint32_t>(macroblock.largestLevel, std::abs(level));
      ++position;
    }
  }

  // The leading 1 is implied: a `bits` of 3 gives runs from 4 to 7.
  uint32_t ReadRun(uint32_t bits) { return 1 << (bits - 1) | reader_.Read(bits - 1); }

  int ReadEscapedLevel() {
    const uint32_t bits = format_.bitDepth + field_.dctPrecision + 4;
    int level = reader_.Read(bits);
    if (level >> (bits - 1)) level -= 1 << bits;
    // Levels up to 255 fit the 8 bits of symbol 20, so an escape must go beyond them.
    reader_.Require(std::abs(level) >= 256, "needless escape");
    return level;
  }

  void TransformColumns(const Block& rows, const BlockPlace& place) {
    const float largest = (1 << format_.bitDepth) - 1;
    for (int y = 0; y < 8; ++y) {
      Row line{};
      for (int v = 0; v < 8; ++v) AddScaled(line, basis_[v][y], rows[v]);
      uint16_t* samples = &regions_[place.component][place.y + y][place.x];
      // Adding a half makes the truncating conversion round to nearest. The clamp comes first
      // because converting a float outside the range of uint16_t is undefined.
      for (int x = 0; x < 8; ++x) samples[x] = std::clamp(line[x] + 0.5f, 0.0f, largest);
    }
  }

  void ReadDpcmRegion(int c, DecodedMacroblock& macroblock) {
    const int mean = reader_.Read(format_.bitDepth);
    reader_.Require(mean != 0, "block_mean 0");
    const uint32_t parameter = macroblock.dpcmParameter[c] = reader_.Read(4);
    reader_.Require(parameter >= 1 && parameter <= 11, "wrong rice_parameter");

    const int width = RegionWidth(c), mid = 1 << (format_.bitDepth - 1);
    // Direction 1 turns the region by 180 degrees, so the same loops predict from the bottom right
    // corner to the top left.
    const auto at = [&](int line, int column) -> uint16_t& {
      return macroblock.dpcmDirection == 0 ? regions_[c][line][column]
                                           : regions_[c][15 - line][width - 1 - column];
    };
    for (int i = 0; i < 16; ++i) {
      for (int j = 0; j < width; ++j) {
        const int left = j > 0 ? at(i, j - 1) : mid;
        const int top = i > 0 ? at(i - 1, j) : mid;
        const int corner = i > 0 && j > 0 ? at(i - 1, j - 1) : mid;
        const int low = std::min(left, top), high = std::max(left, top);
        const int prediction = std::clamp(left + top - corner, low, high);
        const int middle = (std::min(low, corner) + std::max(high, corner)) / 2;
        // The residual changes sign when the middle of the neighbours' range lies above the
        // prediction. With left 100, top 120 and corner 90, the prediction is 120 and the middle
        // 105, so it does not. When the two are equal, as at the first sample, the mean decides.
        const bool negated = (middle == prediction ? mean : middle) > prediction;
        const int residual = ReadResidual(parameter);
        // The mask wraps within the sample range: at 10 bits 1020 + 10 gives 6, and 3 - 5 gives
        // 1022.
        at(i, j) = (negated ? prediction - residual : prediction + residual) & (2 * mid - 1);
      }
    }
  }

  int ReadResidual(uint32_t parameter) {
    const uint32_t prefix = std::countl_zero(reader_.Peek(32));
    reader_.Require(prefix <= 11, "wrong rice_prefix_code");
    reader_.Skip(prefix + 1);
    // A prefix of 11 escapes to a plain number of bitDepth bits. Otherwise prefix 3, parameter 2
    // and remainder 2 give 14.
    const int number = prefix == 11 ? reader_.Read(format_.bitDepth)
                                    : prefix << parameter | reader_.Read(parameter);
    reader_.Require(number >> format_.bitDepth == 0, "residual out of range");
    // Even numbers are zero or positive, odd ones negative: 14 gives 7 and 13 gives -7.
    return number % 2 == 0 ? number / 2 : -(number + 1) / 2;
  }

  uint32_t RegionWidth(int c) const {
    return c != 0 && format_.sampling == Sampling::k422 ? 8 : 16;
  }

  void StoreRegion(int c, uint32_t number) {
    const uint32_t x = number % columns_ * RegionWidth(c);
    const uint32_t width = std::min(RegionWidth(c), format_.Width(c) - x);
    uint32_t y = number / columns_ * 16 * lineStep_ + (field_.vopStructure == 2 ? 1 : 0);
    for (int line = 0; line < 16 && y < format_.height; ++line, y += lineStep_) {
      std::copy_n(regions_[c][line].begin(), width, &picture_.At(c, x, y));
    }
  }

  BitReader& reader_;
  const DecodedSequence& sequence_;
  const PictureFormat& format_;
  const AcTables& acTables_;
  DecodedField& field_;
  Picture& picture_;
  // The initialiser of count_ reads this and columns_, so both must stay declared before it.
  const uint32_t lineStep_;
  const uint32_t columns_;
  const uint32_t count_;
  const uint32_t dcBits_;
  const Block basis_ = CosineBasis();
  const PrefixCode lumaDcSizes_ = LumaDcSizeCode();
  const PrefixCode chromaDcSizes_ = ChromaDcSizeCode();

  uint32_t quantiserCode_ = 0;
  std::array<int, 3> dcPredictors_{};
  std::array<Region, 3> regions_{};
};

}  // namespace

// Each call has a decoder of its own, so no quantiser or predictor passes between fields.
// `picture` must already have planes of the sequence's format, since samples are written in place.
void ReadSlices(BitReader& reader, const DecodedSequence& sequence, const AcTables& acTables,
                DecodedField& field, Picture& picture) {
  SliceDecoder(reader, sequence, acTables, field, picture).ReadAll();
}

}  // namespace quarn_ostel_zi4dov_encoder::test
