/*
 * Decodes a coded picture and checks it against its source as closely as the coding allows. Judge
 * passes the decoded picture down from fields to macroblocks to blocks; equal blocks pass at once,
 * DPCM blocks must be equal, and DCT blocks may differ by what quantising and rounding explain. A
 * judge keeps its decoder and the latest sequence headers between calls, so the pictures of a
 * stream must be given in order, beginning with one that has headers. With those headers it also
 * checks that later pictures decode on their own.
 */
#include "api/StreamJudge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

/// Eight by eight samples of one field.
struct BlockPlace {
  int component;
  uint32_t x, y, lineStep;
};

Block Samples(const Picture& picture, const BlockPlace& place) {
  Block block;
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      block[y][x] = picture.At(place.component, place.x + x, place.y + y * place.lineStep);
    }
  }
  return block;
}

// One pass transforms the rows and writes the result transposed. The second pass therefore treats
// the other direction and restores the orientation, giving the vertical frequency as the first
// index.
Block ForwardDct(const Block& samples) {
  static const Block basis = CosineBasis();
  const auto transformAndTranspose = [](const Block& block) {
    Block result{};
    for (int u = 0; u < 8; ++u) {
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) result[u][y] += basis[u][x] * block[y][x];
      }
    }
    return result;
  };
  return transformAndTranspose(transformAndTranspose(samples));
}

// A sample at either end of the range, 0 or 1023 at 10 bits, may have been cut off there, and then
// its error is not bounded by the quantiser.
bool MayBeClipped(const Block& samples, uint32_t bitDepth) {
  return std::ranges::any_of(samples, [&](const Row& row) {
    return std::ranges::min(row) == 0 || std::ranges::max(row) == (1 << bitDepth) - 1;
  });
}

AssertionResult IsWithinQuantiser(const Block& decoded, const Block& source, const Matrix& matrix,
                                  const DecodedField& field, uint32_t code) {
  // The most that rounding 64 samples can add to a coefficient.
  constexpr float kSampleRounding = 4;
  // Some formats round up only from five eighths of a step.
  constexpr float kLevelRounding = 0.625f;

  const float scale = field.qScaleType ? NonLinearScale(code) : 2 * code;
  const Block got = ForwardDct(decoded), wanted = ForwardDct(source);
  for (int i = 0; i < 64; ++i) {
    const int v = kZigZag[i] / 8, u = kZigZag[i] % 8;
    // With a matrix entry of 16, a scale of 4 and precision 0, the step is 16 * 4 / 16 = 4 and the
    // tolerance 0.625 * 4 + 4 = 6.5. The matrix is in zigzag order, like i. The DC step depends on
    // the precision alone.
    const float step = (i == 0 ? 8 : matrix[i] * scale / 16) / (1 << field.dctPrecision);
    // An AC coefficient that came out as zero, apart from rounding, passes whatever the source
    // held; the DC coefficient must always match.
    const bool dropped = i > 0 && std::abs(got[v][u]) <= kSampleRounding;
    if (!dropped && std::abs(got[v][u] - wanted[v][u]) > kLevelRounding * step + kSampleRounding) {
      return AssertionFailure() << "coefficient " << i << " is " << got[v][u] << " for "
                                << wanted[v][u] << " at step " << step;
    }
  }
  return AssertionSuccess();
}

AssertionResult IsFaithful(const DecodedPicture& decoded, const Picture& source,
                           uint32_t fieldIndex, uint32_t number) {
  const PictureFormat& format = source.format;
  const DecodedField& field = decoded.fields[fieldIndex];
  const DecodedMacroblock& macroblock = field.macroblocks[number];
  // At 10 bits and precision 0 this is 8191. A level that reaches it may stand for a larger one,
  // so its error has no bound to test.
  const uint32_t largestEscape = (8 << (format.bitDepth + field.dctPrecision)) - 1;
  if (macroblock.largestLevel >= largestEscape) return AssertionSuccess();

  const uint32_t columns = format.width / 16, lineStep = decoded.fields.size();
  const uint32_t top = number / columns * 16 * lineStep + fieldIndex;
  for (int c = 0; c < 3; ++c) {
    const uint32_t width = format.Width(c) / columns, left = number % columns * width;
    // A component 16 samples wide has four blocks and one 8 wide has two, numbered down each
    // column: block 3 is the lower right one.
    for (uint32_t block = 0; block < width / 4; ++block) {
      const BlockPlace place{c, left + block / 2 * 8, top + block % 2 * 8 * lineStep, lineStep};
      // The last macroblock row can reach below the picture. With 1080 lines and one field it
      // begins at 1072, so its lower blocks, from 1080, have no source samples. Blocks that are
      // only partly outside are skipped too.
      if (place.y + 7 * lineStep >= format.height) continue;
      const Block got = Samples(decoded.picture, place), wanted = Samples(source, place);
      if (got == wanted) continue;
      if (!macroblock.dct) return AssertionFailure() << "DPCM differs in component " << c;
      if (MayBeClipped(got, format.bitDepth)) continue;
      const Matrix& matrix = c == 0 ? field.lumaMatrix : field.chromaMatrix;
      auto result = IsWithinQuantiser(got, wanted, matrix, field, macroblock.quantiserScaleCode);
      if (!result) return result << " in component " << c;
    }
  }
  return AssertionSuccess();
}

AssertionResult IsFaithful(const DecodedPicture& decoded, const Picture& source) {
  constexpr uint32_t kDctSampling = 13;  // Coprime with every row length.
  if (decoded.picture.format != source.format) return AssertionFailure() << "another format";
  for (uint32_t f = 0; f < decoded.fields.size(); ++f) {
    const std::vector<DecodedMacroblock>& macroblocks = decoded.fields[f].macroblocks;
    for (uint32_t number = 0; number < macroblocks.size(); ++number) {
      // DPCM macroblocks are all compared, DCT ones only at every 13th number. With 120 columns,
      // row 0 gives columns 0, 13 up to 117 and row 1 starts at column 10, so the columns change
      // from row to row.
      if (macroblocks[number].dct && number % kDctSampling != 0) continue;
      AssertionResult result = IsFaithful(decoded, source, f, number);
      if (!result) return result << " of macroblock " << number << " of field " << f;
    }
  }
  return AssertionSuccess();
}

}  // namespace

DecodedPicture StreamJudge::Judge(const Bytes& coded, const Picture& source) {
  DecodedPicture decoded = decoder_.Decode(coded);
  EXPECT_TRUE(IsFaithful(decoded, source));

  const DecodedField& first = decoded.fields[0];
  if (first.hasSequenceHeaders) {
    sequenceHeaders_.assign(coded.begin(), coded.begin() + first.pictureHeaderBegin);
  } else {
    // A new decoder knows nothing of earlier pictures, unlike decoder_. Given only the kept
    // headers and this picture, it must arrive at the same samples.
    Bytes alone = sequenceHeaders_;
    alone.insert(alone.end(), coded.begin(), coded.end());
    EXPECT_TRUE(Decoder().Decode(alone).picture == decoded.picture)
        << "the picture depends on what an earlier one loaded";
  }
  return decoded;
}

// Adds up the macroblocks of every field, so an interlaced picture counts both.
size_t CountDct(const DecodedPicture& decoded) {
  size_t count = 0;
  for (const DecodedField& field : decoded.fields) {
    count += std::ranges::count(field.macroblocks, true, &DecodedMacroblock::dct);
  }
  return count;
}

}  // namespace quarn_ostel_zi4dov_encoder::test
