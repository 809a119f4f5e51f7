// Processor faults as exceptions. platform/FaultTranslation.h catches the faults.
#pragma once

#include <array>
#include <cstdint>
#include <exception>

namespace quarn_ostel_zi4dov_codec {

/// The kinds of fault, numbered as the structured exceptions of Windows are.
enum ExceptionCode : uint32_t {
  kBreakpoint = 0x80000003,
  kAccessViolation = 0xC0000005,
  kIllegalInstruction = 0xC000001D,
  kFloatDivisionByZero = 0xC000008E,
  kFloatInexactResult = 0xC000008F,
  kFloatInvalidOperation = 0xC0000090,
  kFloatOverflow = 0xC0000091,
  kFloatUnderflow = 0xC0000093,
  kIntegerDivisionByZero = 0xC0000094,
};

/// What is known about one fault.
struct ExceptionRecord {
  uint32_t code = 0;
  uintptr_t address = 0;  ///< Of the instruction.
  /// For an access violation: 1 if it was a write, then the address that was accessed.
  std::array<uintptr_t, 2> information{};
};

class CWin32Exception : public std::exception {
 public:
  explicit CWin32Exception(const ExceptionRecord& record) noexcept;

  const char* what() const noexcept override { return description_; }
  uintptr_t ExceptionAddress() const noexcept { return address_; }
  uint32_t Code() const noexcept { return code_; }

 private:
  const char* description_;
  uintptr_t address_;
  uint32_t code_;
};

class CAccessViolationException : public CWin32Exception {
 public:
  explicit CAccessViolationException(const ExceptionRecord& record) noexcept;

  bool IsWrite() const noexcept { return isWrite_; }
  uintptr_t TargetAddress() const noexcept { return targetAddress_; }

 private:
  bool isWrite_;
  uintptr_t targetAddress_;
};

/// Throws CAccessViolationException for kAccessViolation and CWin32Exception for any other code.
[[noreturn]] void TranslateSeException(uint32_t code, const ExceptionRecord& record);

}  // namespace quarn_ostel_zi4dov_codec
