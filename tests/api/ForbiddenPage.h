#pragma once

#include <sys/mman.h>

#include <new>

namespace quarn_ostel_zi4dov_encoder::test {

/// Memory that faults when it is touched, without a sanitizer objecting first.
class ForbiddenPage {
 public:
  ForbiddenPage() {
    if (address_ == MAP_FAILED) throw std::bad_alloc();
  }
  ~ForbiddenPage() { munmap(address_, kSize); }
  ForbiddenPage(const ForbiddenPage&) = delete;
  ForbiddenPage& operator=(const ForbiddenPage&) = delete;

  template <typename T>
  const T* As() const {
    return static_cast<const T*>(address_);
  }

 private:
  static constexpr size_t kSize = 4096;
  void* const address_ = mmap(nullptr, kSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
};

}  // namespace quarn_ostel_zi4dov_encoder::test
