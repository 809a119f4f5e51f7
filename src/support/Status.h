#pragma once

#include <stdexcept>

#include "mp4enc/Status.h"

namespace quarn_ostel_zi4dov_encoder {

constexpr bool IsError(int status) { return status < 0; }
constexpr bool Succeeded(int status) { return status >= 0; }

/// The static message of a status.
const char* GetErrorDescription(int status);

/// Stores `failure` in `status`, then raises a runtime error with its message.
[[noreturn]] inline void RaiseStatus(int& status, Status failure) {
  status = failure;
  throw std::runtime_error(GetErrorDescription(failure));
}

}  // namespace quarn_ostel_zi4dov_encoder
