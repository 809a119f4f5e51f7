#include "kit/FakeProcessor.h"

#include <cpuid.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "support/platform/Processor.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using test::InstructionSet;

std::mutex fakeMutex;
const test::FakeProcessor* activeFake = nullptr;

void SpellVendor(const std::string& vendor, CpuidRegisters& leaf0) {
  std::memcpy(&leaf0.ebx, &vendor[0], 4);
  std::memcpy(&leaf0.edx, &vendor[4], 4);
  std::memcpy(&leaf0.ecx, &vendor[8], 4);
}

void HideFeaturesAfter(InstructionSet newest, CpuidRegisters& leaf1) {
  if (newest < InstructionSet::kSse2) leaf1.edx &= ~bit_SSE2;
  if (newest < InstructionSet::kSse3) leaf1.ecx &= ~bit_SSE3;
  if (newest < InstructionSet::kSsse3) leaf1.ecx &= ~bit_SSSE3;
  if (newest < InstructionSet::kSse41) leaf1.ecx &= ~bit_SSE4_1;
}

}  // namespace

test::FakeProcessor::FakeProcessor(std::string_view vendor, InstructionSet newest)
    : vendor_(vendor), newest_(newest) {
  if (vendor.size() != 12) throw std::invalid_argument("A vendor has twelve characters");
  const std::lock_guard lock(fakeMutex);
  outer_ = std::exchange(activeFake, this);
}

test::FakeProcessor::~FakeProcessor() {
  const std::lock_guard lock(fakeMutex);
  activeFake = outer_;
}

CpuidRegisters ExecuteCpuid(uint32_t leaf) {
  CpuidRegisters registers;
  __cpuid_count(leaf, 0, registers.eax, registers.ebx, registers.ecx, registers.edx);
  const std::lock_guard lock(fakeMutex);
  if (activeFake != nullptr && leaf == 0) SpellVendor(activeFake->Vendor(), registers);
  if (activeFake != nullptr && leaf == 1) HideFeaturesAfter(activeFake->Newest(), registers);
  return registers;
}

}  // namespace quarn_ostel_zi4dov_encoder
