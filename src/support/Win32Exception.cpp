/*
 * Turns a fault record into a thrown exception, which copies the fields it needs because
 * TranslateFaults keeps the record on the stack being unwound.
 */
#include "support/Win32Exception.h"

namespace quarn_ostel_zi4dov_codec {
namespace {

// Only literals are returned, so what() stays valid and the noexcept constructors allocate
// nothing.
const char* Describe(uint32_t code) {
  switch (code) {
    case kAccessViolation: return "Access violation";
    case kFloatDivisionByZero:
    case kIntegerDivisionByZero: return "Division by zero";
    case kIllegalInstruction: return "Illegal instruction";
    default: return "Win32 exception";
  }
}

}  // namespace

CWin32Exception::CWin32Exception(const ExceptionRecord& record) noexcept
    : description_(Describe(record.code)), address_(record.address), code_(record.code) {}

CAccessViolationException::CAccessViolationException(const ExceptionRecord& record) noexcept
    : CWin32Exception(record),
      isWrite_(record.information[0] == 1),
      targetAddress_(record.information[1]) {}

void TranslateSeException(uint32_t code, const ExceptionRecord& record) {
  // `code` picks the class but Code() reports record.code, so both must agree.
  if (code == kAccessViolation) throw CAccessViolationException(record);
  throw CWin32Exception(record);
}

}  // namespace quarn_ostel_zi4dov_codec
