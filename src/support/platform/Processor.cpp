/*
 * Answers from two CPUID leaves: leaf 0 spells the vendor, and only for the two accepted vendors
 * is leaf 1 read for feature bits.
 */
#include "support/platform/Processor.h"

#include <cpuid.h>

#include <array>
#include <bit>

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// Whether a processor of a known vendor has SSE2 and all the features that leaf 1 reports in ECX.
bool HasSse2And(uint32_t features) {
  if (!IsGenuineIntel() && !IsAuthenticAMD()) return false;
  const CpuidRegisters leaf1 = ExecuteCpuid(1);
  return (leaf1.edx & bit_SSE2) != 0 && (leaf1.ecx & features) == features;
}

}  // namespace

std::string MakeCpuVendorString(const CpuidRegisters& leaf0) {
  // The text runs through EBX, EDX, ECX in that order, four characters each; EAX is no part of it.
  const auto text =
      std::bit_cast<std::array<char, 12>>(std::array{leaf0.ebx, leaf0.edx, leaf0.ecx});
  return {text.begin(), text.end()};
}

std::string GetCpuVendor() { return MakeCpuVendorString(ExecuteCpuid(0)); }

bool IsCpuVendor(std::string_view vendor) { return GetCpuVendor() == vendor; }

bool IsGenuineIntel() { return IsCpuVendor("GenuineIntel"); }

bool IsAuthenticAMD() { return IsCpuVendor("AuthenticAMD"); }

// With no ECX bits asked for, the comparison is 0 == 0, so the vendor and the SSE2 bit decide.
bool HasSSE2() { return HasSse2And(0); }

bool IsSSSE3Supported() { return HasSse2And(bit_SSE3 | bit_SSSE3); }

bool HasSSE41() { return HasSse2And(bit_SSE3 | bit_SSSE3 | bit_SSE4_1); }

}  // namespace quarn_ostel_zi4dov_encoder
