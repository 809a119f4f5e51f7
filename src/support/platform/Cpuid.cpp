// Nothing else may be defined here: a test program that brings its own ExecuteCpuid relies on the
// linker leaving this object file out.
#include <cpuid.h>

#include "support/platform/Processor.h"

namespace quarn_ostel_zi4dov_encoder {

CpuidRegisters ExecuteCpuid(uint32_t leaf) {
  CpuidRegisters registers;
  __cpuid_count(leaf, 0, registers.eax, registers.ebx, registers.ecx, registers.edx);
  return registers;
}

}  // namespace quarn_ostel_zi4dov_encoder
