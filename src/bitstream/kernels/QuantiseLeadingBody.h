// The writer's quantiser over an instruction set `Isa`, for inclusion by one file for each.
//
// The writer needs no position after a block's last level, and many blocks end early. Segments of
// sixteen positions whose magnitudes lie within their dead zone are sure to hold only zeros, so the
// trailing ones are passed over, and with them their divisions.
#pragma once

#include <algorithm>

#include "bitstream/kernels/CountBitsBody.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

template <class Isa>
bool SegmentMayHoldLevel(const int32_t* coefficients, const BlockQuantiser& quantiser,
                         uint32_t first) {
  const __m128i excess = _mm_or_si128(
      _mm_subs_epu16(EightMagnitudes<Isa>(coefficients + first), Load(quantiser.deadZone + first)),
      _mm_subs_epu16(EightMagnitudes<Isa>(coefficients + first + 8),
                     Load(quantiser.deadZone + first + 8)));
  return _mm_movemask_epi8(IsZero(excess)) != 0xFFFF;
}

/// QuantiseBlock below `end`, from 1 to 64, up to the block's last level; no level from `end` on.
template <class Isa>
void QuantiseLeading(const int32_t* coefficients, const BlockQuantiser& quantiser, uint32_t end,
                     QuantisedBlock& out) {
  // From the last segment that reaches below `end`, down to the first that may hold a level.
  uint32_t segments = std::min((end + 15) / 16, uint32_t{4});
  while (segments > 1 && !SegmentMayHoldLevel<Isa>(coefficients, quantiser, 16 * segments - 16)) {
    --segments;
  }
  uint64_t zeros = end < 64 ? ~uint64_t{0} << end | 1 : 1;
  __m128i earlier =
      QuantiseSegment<Isa>(coefficients, quantiser, 0, _mm_setzero_si128(), zeros, out);
  if (segments > 1) {
    earlier = QuantiseSegment<Isa>(coefficients, quantiser, 16, earlier, zeros, out);
    if (segments > 2) {
      earlier = QuantiseSegment<Isa>(coefficients, quantiser, 32, earlier, zeros, out);
      if (segments > 3) QuantiseSegment<Isa>(coefficients, quantiser, 48, earlier, zeros, out);
    }
  }
  out.nonZero = ~zeros & ~uint64_t{0} >> (64 - 16 * segments);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
