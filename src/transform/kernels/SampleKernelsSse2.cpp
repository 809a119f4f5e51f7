/*
 * Measures 8x8 blocks of samples, one line of eight lanes at a time. Sums stay in 16-bit lanes
 * within a block, where eight samples come to at most 8 * 4095 = 32760, and move to 32-bit lanes
 * where they can run over several blocks. AddLineDifferences adds to what the caller's sums
 * already hold, so those must be initialised first.
 */
#include "transform/kernels/SampleKernels.h"

#include <type_traits>

#include "support/Vector.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

__m128i AbsoluteDifference(__m128i a, __m128i b) {
  // Saturation turns the negative one of the two differences into 0, so the OR returns the other:
  // 5 and 9 give 0 | 4 = 4.
  return _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a));
}

/// Eight lines of at most 4095 still fit a signed 16-bit lane.
__m128i SumLines(const uint16_t* block) {
  __m128i sum = Load(block);
  for (int y = 1; y < 8; ++y) sum = _mm_add_epi16(sum, Load(block + 8 * y));
  return sum;
}

}  // namespace

uint32_t SumSamples(const uint16_t* samples, uint32_t count) {
  __m128i sum = _mm_setzero_si128();
  for (uint32_t i = 0; i < count; i += 64) {
    sum = _mm_add_epi32(sum, AddPairs(SumLines(samples + i)));
  }
  return SumLanes32(sum);
}

uint32_t MeanAbsoluteDeviation(const uint16_t* block) {
  const __m128i mean = Words(SumLanes16(SumLines(block)) / 64);
  __m128i deviation = _mm_setzero_si128();
  for (int y = 0; y < 8; ++y) {
    deviation = _mm_add_epi16(deviation, AbsoluteDifference(Load(block + 8 * y), mean));
  }
  return SumLanes16(deviation) / 64;
}

namespace {

/// The work of AddLineDifferences for a count of lines that is either a constant or not. The top
/// line has nothing above it to differ from.
template <class LineCount>
void AddDifferences(const uint16_t* block, LineCount lines, LineDifferences& sums) {
  // The byte shift below puts each sample's left neighbour in its lane and a zero in lane 0, whose
  // difference this weight of 0 removes.
  const __m128i hasLeftNeighbour = _mm_setr_epi16(0, 1, 1, 1, 1, 1, 1, 1);
  const auto addAcross = [&](uint32_t y, __m128i line) {
    const __m128i across =
        _mm_madd_epi16(AbsoluteDifference(line, _mm_slli_si128(line, 2)), hasLeftNeighbour);
    Store(sums.horizontal[y], _mm_add_epi32(Load(sums.horizontal[y]), across));
  };
  // Zero lines must return here, before the first load.
  if (lines == 0) return;
  __m128i above = Load(block);
  addAcross(0, above);
  for (uint32_t y = 1; y < lines; ++y) {
    const __m128i line = Load(block + 8 * y);
    addAcross(y, line);
    const __m128i down = AddPairs(AbsoluteDifference(line, above));
    Store(sums.vertical[y], _mm_add_epi32(Load(sums.vertical[y]), down));
    above = line;
  }
}

}  // namespace

void AddLineDifferences(const uint16_t* block, uint32_t lines, LineDifferences& sums) {
  // The constant type fixes the loop count at compile time for a whole block.
  if (lines == 8) [[likely]] {
    AddDifferences(block, std::integral_constant<uint32_t, 8>{}, sums);
  } else {
    AddDifferences(block, lines, sums);
  }
}

uint32_t CountSamplesInBox(const uint16_t* const blocks[3], const uint16_t low[3],
                           const uint16_t high[3]) {
  __m128i count = _mm_setzero_si128();
  for (int y = 0; y < 8; ++y) {
    __m128i beyond = _mm_setzero_si128();
    for (int c = 0; c < 3; ++c) {
      const __m128i line = Load(blocks[c] + 8 * y);
      beyond = _mm_or_si128(beyond, _mm_subs_epu16(Words(low[c]), line));
      beyond = _mm_or_si128(beyond, _mm_subs_epu16(line, Words(high[c])));
    }
    // A lane within all bounds compares to -1, so subtracting it adds one; a lane ends at 8 at
    // most.
    count = _mm_sub_epi16(count, _mm_cmpeq_epi16(beyond, _mm_setzero_si128()));
  }
  return SumLanes16(count);
}

}  // namespace quarn_ostel_zi4dov_encoder
