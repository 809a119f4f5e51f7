// Keeping start codes where they belong. A start code is 23 zero bits and a 1, at a byte boundary;
// a decoder that finds one elsewhere loses its place. The encoder's own syntax never holds so many
// zeros in a row, but the host's user data and code tables could.
#pragma once

#include <cstdint>

#include "mp4enc/Records.h"

namespace quarn_ostel_zi4dov_encoder {

/// The zero bits with which a start code begins.
inline constexpr uint32_t kStartCodeZeros = 23;

/// Whether user data hold 23 zero bits in a row, across byte boundaries too.
bool HoldsStartCodeZeros(const std::uint8_t* data, std::uint32_t length);

/// LongestZeroRun reports runs of this many zeros or more, also those without end, as this many.
inline constexpr uint32_t kEndlessZeroRun = 1000;

/// The most zero bits in a row that a slice can hold when its DCT blocks are coded with the set,
/// whatever the levels, and with escapes whose level fields are `escapeLength` bits wide or less.
/// It counts every sequence of codes that the symbol syntax allows, with the macroblock headers,
/// the DC codes and differences, the extra bits and the level fields that stand between them; a
/// block's 64 coefficients are not counted against it, so the result is at worst an
/// overestimate. Each table must have a well-formed code for every symbol that it can be asked for.
uint32_t LongestZeroRun(const AcVlcTableSet& set, uint32_t escapeLength);

}  // namespace quarn_ostel_zi4dov_encoder
