// What the processor is and which instruction sets it has. Every call asks the processor anew.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn_ostel_zi4dov_encoder {

struct CpuidRegisters {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};

/// The CPUID instruction. All else here rests on it, and tests replace it at link time.
CpuidRegisters ExecuteCpuid(uint32_t leaf);

/// The twelve characters that leaf 0 spells.
std::string MakeCpuVendorString(const CpuidRegisters& leaf0);

std::string GetCpuVendor();
bool IsCpuVendor(std::string_view vendor);
bool IsGenuineIntel();
bool IsAuthenticAMD();

// Each test includes the instruction sets before it (SSE2, SSE3, SSSE3, SSE4.1), and is false for a
// vendor other than the two above.
bool HasSSE2();
bool IsSSSE3Supported();
bool HasSSE41();

}  // namespace quarn_ostel_zi4dov_encoder
