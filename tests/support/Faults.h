// Real processor faults, in assembly so that no optimiser or sanitizer gets in first.
#pragma once

#include <cstdint>

namespace quarn_ostel_zi4dov_codec::test {

/// In the first page, which is never mapped.
constexpr uintptr_t kBadAddress = 0x128;

inline void ReadFrom(uintptr_t address) { asm volatile("movb (%0), %%al" : : "r"(address) : "al"); }
inline void BadRead() { ReadFrom(kBadAddress); }
inline void BadWrite() { asm volatile("movb $0, (%0)" : : "r"(kBadAddress)); }
inline void DivideByZero() { asm volatile("divl %0" : : "r"(0) : "eax", "edx", "cc"); }
inline void IllegalInstruction() { asm volatile("ud2"); }
inline void Breakpoint() { asm volatile("int3"); }

}  // namespace quarn_ostel_zi4dov_codec::test
