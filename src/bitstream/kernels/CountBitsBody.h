// The AC bit count over an instruction set `Isa`, for inclusion by one file for each.
//
// It runs five to seven times for each macroblock, and no branch in it depends on a single block.
// A block is four *segments* of sixteen scan positions, of which the later ones often hold nothing
// but zeros. The live segments of all blocks are strung together; vector code gives each position
// of the string its class and then its index in the AcLengthTable, and each two positions their
// entry among its pairs; the lengths are added up blindly.
#pragma once

#include "bitstream/kernels/QuantiseBody.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// A segment's kind times 16, so that it indexes tables of 16-byte rows without a multiplication.
/// The kind is 0 to 3 for its place in the block, or kAfterOpenEnd.
using Segment = uint8_t;

/// A block's DC stands in the string where the block before it has its end of block, and is charged
/// for that, which costs nothing after a zero. This kind of first segment is not charged: the block
/// before it runs to position 63, and the estimator leaves its end open.
constexpr uint32_t kAfterOpenEnd = 4;

/// What differs between the kinds of segment, for RunColumns.
struct alignas(16) SegmentConstants {
  uint8_t positionKey[16];  ///< See RunColumns.
  uint8_t runKey[16];       ///< One above positionKey.
  uint8_t dcColumn[16];     ///< Turns the class at position 0 into its column by an exclusive or.
  uint8_t carry[16];        ///< All ones if the segment before belongs to the same block.
  int16_t pairScale[8];     ///< What the first index of each pair is multiplied by.
  int16_t pairOffset[8];    ///< Where the pairs of that kind start.
};

constexpr SegmentConstants ConstantsOf(uint32_t kind) {
  SegmentConstants constants{};
  const uint32_t place = kind % 4;
  for (uint32_t i = 0; i < 16; ++i) {
    constants.positionKey[i] = static_cast<uint8_t>(2 * (64 - 16 * place - i) + 126);
    constants.runKey[i] = static_cast<uint8_t>(constants.positionKey[i] + 1);
    constants.carry[i] = place == 0 ? 0 : 255;
  }
  for (int16_t& scale : constants.pairScale) scale = AcLengthTable::kColumns;
  if (place == 0) {
    // The DC's index is only its row's start, so its pairs need no more than a row's room each.
    constants.dcColumn[0] = kAfterDc ^ AcLengthTable::kEndOfBlockColumn;
    constants.pairScale[0] = 1;
    constants.pairOffset[0] = static_cast<int16_t>(
        kind == kAfterOpenEnd ? AcLengthTable::kPairsAfterOpenEnd : AcLengthTable::kPairsAfterDc);
  }
  return constants;
}

constexpr SegmentConstants kSegmentConstants[] = {ConstantsOf(0), ConstantsOf(1), ConstantsOf(2),
                                                  ConstantsOf(3), ConstantsOf(kAfterOpenEnd)};

inline const SegmentConstants& ConstantsOfSegment(Segment segment) {
  return *reinterpret_cast<const SegmentConstants*>(
      reinterpret_cast<const uint8_t*>(kSegmentConstants) +
      segment * (sizeof(SegmentConstants) / 16));
}

/// What takes the place of the classes of a segment, by its kind: kAfterDc at position 0 of a
/// first segment.
struct alignas(16) DcClasses {
  uint8_t bytes[16 * (kAfterOpenEnd + 1)];
};

constexpr DcClasses MakeDcClasses() {
  DcClasses classes{};
  for (uint32_t kind = 0; kind <= kAfterOpenEnd; ++kind) {
    if (kind % 4 == 0) classes.bytes[16 * kind] = kAfterDc;
  }
  return classes;
}

constexpr DcClasses kDcClasses = MakeDcClasses();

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
  // What a segment's magnitudes exceed its dead zone by; 0 if it is sure to hold no level.
  const auto excess = [&](int first) {
    const auto half = [&](int i) {
      return _mm_subs_epu16(EightMagnitudes<Isa>(block + i), Load(quantiser.deadZone + i));
    };
    return _mm_or_si128(half(first), half(first + 8));
  };
  // Packed into bytes, which signed saturation leaves 0 only where the words are, and summed: one
  // sum for each segment.
  const __m128i zero = _mm_setzero_si128();
  const __m128i sums = _mm_packs_epi32(_mm_sad_epu8(_mm_packs_epi16(excess(16), excess(32)), zero),
                                       _mm_sad_epu8(_mm_packs_epi16(excess(48), zero), zero));
  // Bits 0, 4 and 8 for segments 1, 2 and 3. The highest bit of 2 held + 1 is 0, 1, 5 or 9, which
  // the division takes to the number of live segments after the first.
  const auto held = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi16(sums, zero))) & 0x111;
  return 1 + (34 - __builtin_clz(2 * held + 1)) / 4;
}

/// Where a segment's coefficients and divisors start: the quantiser's steps, or its class scales
/// where it has them. Both are 64 bytes apart from one place to the next.
struct alignas(16) SegmentSource {
  const int32_t* coefficients;
  const float* divisors;
};

/// Returns their number. The string is a ring: its first DC closes its last block.
template <class Isa, bool ByProduct, class Source>
uint32_t StringSegments(const Source* source, const int32_t* coefficients,
                        const MacroblockQuantiser& quantiser, bool alwaysCountsEndOfBlock,
                        Segment* segments, SegmentSource* sources) {
  const uint32_t openEndMask = alwaysCountsEndOfBlock ? 0 : kAfterOpenEnd;
  uint32_t count = 0;
  uint32_t firstKind = 0;
  for (uint32_t b = 0; b < quantiser.blocks; ++b) {
    const BlockQuantiser& blockQuantiser = QuantiserOfBlock(quantiser, b);
    const uint32_t live = LiveSegments<Isa>(source + 64 * b, blockQuantiser);
    const uint32_t allFour = 0x30201000 + 16 * firstKind;
    __builtin_memcpy(segments + count, &allFour, sizeof allFour);
    const float* const divisors = ByProduct ? blockQuantiser.classScale : blockQuantiser.step;
    const __m128i first = _mm_set_epi64x(reinterpret_cast<intptr_t>(divisors),
                                         reinterpret_cast<intptr_t>(coefficients + 64 * b));
    for (int place = 0; place < 4; ++place) {
      Store(sources + count + place, _mm_add_epi64(first, _mm_set1_epi64x(64 * place)));
    }
    count += live;
    firstKind = live & openEndMask;
  }
  segments[0] = static_cast<Segment>(16 * firstKind);
  return count;
}

/// For each byte, the largest of itself and those after it. The last two steps may take a byte's
/// own group for the one after it, which changes nothing; and a shuffle, unlike a shift, needs no
/// copy.
inline __m128i SuffixMaximum(__m128i bytes) {
  bytes = _mm_max_epu8(bytes, _mm_srli_si128(bytes, 1));
  bytes = _mm_max_epu8(bytes, _mm_srli_si128(bytes, 2));
  bytes = _mm_max_epu8(bytes, _mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 3, 2, 1)));
  return _mm_max_epu8(bytes, _mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 3, 3, 2)));
}

/// The columns of the zeros in a segment that a level follows, and 1 at a level of class 1; 0 at
/// all other positions.
///
/// A level at position i has the key 2 (64 - i) + 126, plus 1 if it is of class 1, and a zero has
/// none; the keys fall with the position and are never below 128. The largest key from a position
/// on thus tells where the next run ends and on what kind of level, and `laterKey` carries it
/// backwards from segment to segment. One more than the position's key, less that largest one, is 2
/// run + 1 at a zero that a level follows `run` positions on (2 run if the level is of class 1), 0
/// or 1 at a level, and 128 or more at a zero that no level of its block follows.
template <class Isa>
__m128i RunColumns(__m128i classes, const SegmentConstants& constants, __m128i& laterKey) {
  const __m128i isZero = IsZero(classes);
  const __m128i ownKey =
      _mm_sub_epi8(Load(constants.positionKey), _mm_cmpeq_epi8(classes, Bytes(1)));
  const __m128i nextKey = _mm_max_epu8(SuffixMaximum(_mm_andnot_si128(isZero, ownKey)), laterKey);
  laterKey = _mm_and_si128(Isa::BroadcastFirstByte(nextKey), Load(constants.carry));

  const __m128i endsOnOne = _mm_and_si128(nextKey, Bytes(1));
  return _mm_or_si128(Isa::RunColumn(_mm_sub_epi8(Load(constants.runKey), nextKey)), endsOnOne);
}

/// A division's latency bounds the first loop, so a product takes its place where the quantiser
/// allows.
template <class Isa, bool ByProduct>
uint32_t CountBitsOf(const int32_t* coefficients, const uint16_t* magnitudes,
                     const MacroblockQuantiser& quantiser, const AcLengthTable& lengths) {
  constexpr uint32_t kMaxSegments = 4 * 12;
  Segment segments[kMaxSegments];
  const bool always = lengths.alwaysCountsEndOfBlock;
  alignas(16) SegmentSource sources[kMaxSegments];
  const uint32_t count = magnitudes
                             ? StringSegments<Isa, ByProduct>(magnitudes, coefficients, quantiser,
                                                              always, segments, sources)
                             : StringSegments<Isa, ByProduct>(coefficients, coefficients, quantiser,
                                                              always, segments, sources);

  alignas(64) uint8_t ring[16 + 16 * kMaxSegments];
  uint8_t* const classes = ring + 16;
  const float rounding = quantiser.luma->rounding;
  for (uint32_t s = 0; s < count; ++s) {
    const __m128i levelClasses =
        ByProduct
            ? ClassesByProduct<Isa>(sources[s].coefficients, sources[s].divisors)
            : Magnitudes<Isa>(sources[s].coefficients, sources[s].divisors, rounding).Classes();
    Store(classes + 16 * s, _mm_max_epu8(levelClasses, Load(kDcClasses.bytes + segments[s])));
  }
  Store(ring, Load(classes + 16 * (count - 1)));

  // Positions 2k and 2k + 1 are looked up together, by the first's index and the second's column.
  alignas(64) uint16_t pairs[8 * kMaxSegments];
  const __m128i evenBytes = Words(0x00FF);
  __m128i laterKey = _mm_setzero_si128();
  for (uint32_t s = count; s-- > 0;) {
    const SegmentConstants& constants = ConstantsOfSegment(segments[s]);
    const uint8_t* const here = classes + 16 * s;
    const __m128i columns = _mm_or_si128(_mm_xor_si128(Load(here), Load(constants.dcColumn)),
                                         RunColumns<Isa>(Load(here), constants, laterKey));
    const __m128i indices =
        _mm_adds_epu8(Isa::RowStarts(LoadUnaligned(here - 1), LoadUnaligned(here - 2)), columns);
    const __m128i firsts =
        _mm_mullo_epi16(_mm_and_si128(indices, evenBytes), Load(constants.pairScale));
    Store(pairs + 8 * s, _mm_add_epi16(_mm_add_epi16(firsts, _mm_srli_epi16(columns, 8)),
                                       Load(constants.pairOffset)));
  }

  uint32_t bits[2] = {};
  for (const uint16_t* pair = pairs; pair != pairs + 8 * count; pair += 8) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) bits[i % 2] += lengths.pairBits[pair[i]];
  }
  return bits[0] + bits[1];
}

template <class Isa>
uint32_t CountBits(const int32_t* coefficients, const uint16_t* magnitudes,
                   const MacroblockQuantiser& quantiser, const AcLengthTable& lengths) {
  return (quantiser.classesByProduct
              ? CountBitsOf<Isa, true>
              : CountBitsOf<Isa, false>)(coefficients, magnitudes, quantiser, lengths);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
