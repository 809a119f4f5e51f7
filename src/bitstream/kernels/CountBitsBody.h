// The AC bit count over an instruction set `Isa`, for inclusion by one file for each.
//
// It runs five to seven times for each macroblock, and no branch in it depends on a single block.
// A block is four *segments* of sixteen scan positions, of which the later ones often hold nothing
// but zeros. The live segments of all blocks are strung together; vector code gives each position
// of the string its class and then its index in the AcLengthTable; the lengths are added up
// blindly.
#pragma once

#include "bitstream/kernels/QuantiseBody.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// A segment's block times 8, plus its kind: 0 to 3 for its place in the block, or kAfterOpenEnd.
using Segment = uint8_t;

/// A block's DC stands in the string where the block before it has its end of block, and is charged
/// for that, which costs nothing after a zero. This kind of first segment is not charged: the block
/// before it runs to position 63, and the estimator leaves its end open.
constexpr uint32_t kAfterOpenEnd = 4;

/// What differs between the kinds of segment.
struct alignas(16) SegmentConstants {
  uint8_t positionKey[16];  ///< See RunColumns.
  uint8_t dcClass[16];      ///< Takes the place of the class at position 0.
  uint8_t dcColumn[16];     ///< Turns that class into its column by an exclusive or.
  uint8_t carry[16];        ///< All ones if the segment before belongs to the same block.
};

constexpr SegmentConstants ConstantsOf(uint32_t kind) {
  SegmentConstants constants{};
  const uint32_t place = kind % 4;
  for (uint32_t i = 0; i < 16; ++i) {
    constants.positionKey[i] = static_cast<uint8_t>(2 * (64 - 16 * place - i));
    constants.carry[i] = place == 0 ? 0 : 255;
  }
  if (place == 0) {
    constants.dcClass[0] = kAfterDc;
    constants.dcColumn[0] =
        kAfterDc ^ (kind == kAfterOpenEnd ? 255 : AcLengthTable::kEndOfBlockColumn);
  }
  return constants;
}

constexpr SegmentConstants kSegmentConstants[] = {ConstantsOf(0), ConstantsOf(1), ConstantsOf(2),
                                                  ConstantsOf(3), ConstantsOf(kAfterOpenEnd)};

template <class Isa>
__m128i EightMagnitudes(const int32_t* coefficients) {
  return Isa::AbsoluteWords(_mm_packs_epi32(Load(coefficients), Load(coefficients + 4)));
}

template <class Isa>
__m128i EightMagnitudes(const uint16_t* magnitudes) {
  return Load(magnitudes);
}

template <class Isa>
void LoadMagnitudes(const int32_t* coefficients, uint32_t blocks, uint16_t* magnitudes) {
#pragma GCC unroll 8
  for (uint32_t i = 0; i < 64 * blocks; i += 8) {
    Store(magnitudes + i, EightMagnitudes<Isa>(coefficients + i));
  }
}

/// The segments of a block up to the last that may hold a level, and at least the first.
template <class Isa, class Source>
uint32_t LiveSegments(const Source* block, const BlockQuantiser& quantiser) {
  uint32_t live = 1;
  __m128i excess = _mm_setzero_si128();
#pragma GCC unroll 3
  for (int first = 48; first > 0; first -= 16) {
    for (int i = first; i < first + 16; i += 8) {
      excess = _mm_or_si128(
          excess, _mm_subs_epu16(EightMagnitudes<Isa>(block + i), Load(quantiser.deadZone + i)));
    }
    live += _mm_movemask_epi8(IsZero(excess)) != 0xFFFF;
  }
  return live;
}

/// Returns their number. The string is a ring: its first DC closes its last block.
template <class Isa, class Source>
uint32_t StringSegments(const Source* source, const MacroblockQuantiser& quantiser,
                        bool alwaysCountsEndOfBlock, Segment* segments) {
  const uint32_t openEndMask = alwaysCountsEndOfBlock ? 0 : kAfterOpenEnd;
  uint32_t count = 0;
  uint32_t firstKind = 0;
  for (uint32_t b = 0; b < quantiser.blocks; ++b) {
    const uint32_t live = LiveSegments<Isa>(source + 64 * b, QuantiserOfBlock(quantiser, b));
    const uint32_t allFour = 0x03020100 + 0x08080808 * b + firstKind;
    __builtin_memcpy(segments + count, &allFour, sizeof allFour);
    count += live;
    firstKind = live & openEndMask;
  }
  segments[0] = static_cast<Segment>(firstKind);
  return count;
}

/// For each byte, the largest of itself and those after it.
inline __m128i SuffixMaximum(__m128i bytes) {
  bytes = _mm_max_epu8(bytes, _mm_srli_si128(bytes, 1));
  bytes = _mm_max_epu8(bytes, _mm_srli_si128(bytes, 2));
  bytes = _mm_max_epu8(bytes, _mm_srli_si128(bytes, 4));
  return _mm_max_epu8(bytes, _mm_srli_si128(bytes, 8));
}

/// The columns of the zeros in a segment that a level follows; 0 at all other positions.
///
/// A level at position i has the key 2 (64 - i), plus 1 if it is of class 1, and a zero has none.
/// The largest key from a zero on thus tells where its run ends and on what kind of level.
/// `laterKey` carries that backwards from segment to segment.
template <class Isa>
__m128i RunColumns(__m128i classes, const SegmentConstants& constants, __m128i& laterKey) {
  const __m128i positionKey = Load(constants.positionKey);
  const __m128i isZero = IsZero(classes);
  const __m128i ownKey = _mm_sub_epi8(positionKey, _mm_cmpeq_epi8(classes, Bytes(1)));
  const __m128i nextKey = _mm_max_epu8(SuffixMaximum(_mm_andnot_si128(isZero, ownKey)), laterKey);
  laterKey = _mm_and_si128(Isa::BroadcastFirstByte(nextKey), Load(constants.carry));

  const __m128i endsOnOne = _mm_and_si128(nextKey, Bytes(1));
  const __m128i twiceRun = _mm_add_epi8(_mm_sub_epi8(positionKey, nextKey), endsOnOne);
  return _mm_and_si128(_mm_andnot_si128(IsZero(nextKey), isZero),
                       _mm_or_si128(Isa::RunColumn(twiceRun), endsOnOne));
}

template <class Isa>
uint32_t CountBits(const int32_t* coefficients, const uint16_t* magnitudes,
                   const MacroblockQuantiser& quantiser, const AcLengthTable& lengths) {
  constexpr uint32_t kMaxSegments = 4 * 12;
  Segment segments[kMaxSegments];
  const bool always = lengths.alwaysCountsEndOfBlock;
  const uint32_t count = magnitudes
                             ? StringSegments<Isa>(magnitudes, quantiser, always, segments)
                             : StringSegments<Isa>(coefficients, quantiser, always, segments);

  alignas(64) uint8_t ring[16 + 16 * kMaxSegments];
  uint8_t* const classes = ring + 16;
  for (uint32_t s = 0; s < count; ++s) {
    const uint32_t block = segments[s] / 8;
    const uint32_t first = segments[s] % 4 * 16;
    const BlockQuantiser& steps = QuantiserOfBlock(quantiser, block);
    const Magnitudes levels(coefficients + 64 * block + first, steps.step + first, steps.rounding);
    Store(classes + 16 * s,
          _mm_max_epu8(levels.Classes(), Load(kSegmentConstants[segments[s] % 8].dcClass)));
  }
  Store(ring, Load(classes + 16 * (count - 1)));

  alignas(64) uint8_t indices[16 * kMaxSegments];
  __m128i laterKey = _mm_setzero_si128();
  for (uint32_t s = count; s-- > 0;) {
    const SegmentConstants& constants = kSegmentConstants[segments[s] % 8];
    const uint8_t* const here = classes + 16 * s;
    const __m128i columns = _mm_or_si128(_mm_xor_si128(Load(here), Load(constants.dcColumn)),
                                         RunColumns<Isa>(Load(here), constants, laterKey));
    Store(indices + 16 * s,
          _mm_adds_epu8(Isa::RowStarts(LoadUnaligned(here - 1), LoadUnaligned(here - 2)), columns));
  }

  uint32_t bits[2] = {};
  for (const uint8_t* index = indices; index != indices + 16 * count; index += 16) {
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) bits[i % 2] += lengths.bits[index[i]];
  }
  return bits[0] + bits[1];
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
