/*
 * Counts and, on demand, refuses memory and threads by defining the global operator new and delete
 * and pthread_create. Each request first asks its Supply, which a Shortage arms on construction
 * and disarms on destruction. Blocks that are granted go into one live count, which the delete
 * operators lower again. The state is global and shared by all threads, so two shortages of the
 * same resource must not overlap.
 */
#include "api/FailingSystem.h"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <thread>

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

/// Relaxed throughout, so that counting hides no race from ThreadSanitizer.
constexpr auto kRelaxed = std::memory_order_relaxed;

struct Supply {
  // fetch_sub returns the value before the subtraction. With a first of 2, three requests see 2, 1
  // and 0, and the third is refused; later ones see negative numbers and are refused only if the
  // shortage is lasting. Without a shortage nothing is counted.
  bool Refuses() {
    if (!scarce.load(kRelaxed)) return false;
    const int64_t left = requestsLeft.fetch_sub(1, kRelaxed);
    return left == 0 || (left < 0 && lasting.load(kRelaxed));
  }

  std::atomic<bool> scarce;
  std::atomic<bool> lasting;
  std::atomic<int64_t> requestsLeft;
};

// Constant initialisation matters because constructors of other static objects may call operator
// new before any dynamic initialisation here.
constinit Supply memory, threads;
constinit std::atomic<int64_t> liveAllocations;

Supply& SupplyOf(Resource resource) { return resource == Resource::kMemory ? memory : threads; }

void* Allocate(size_t size, std::align_val_t alignment = std::align_val_t{16}) noexcept {
  void* block = nullptr;
  // posix_memalign rejects alignments below the size of a pointer, which the aligned forms of
  // operator new may ask for.
  const size_t boundary = std::max(static_cast<size_t>(alignment), sizeof(void*));
  if (memory.Refuses() || posix_memalign(&block, boundary, size) != 0) return nullptr;
  liveAllocations.fetch_add(1, kRelaxed);
  return block;
}

void* OrThrow(void* block) { return block != nullptr ? block : throw std::bad_alloc(); }

void Release(void* block) noexcept {
  if (block != nullptr) liveAllocations.fetch_sub(1, kRelaxed);
  // free suits every block from posix_memalign, so the delete operators can ignore size and
  // alignment.
  std::free(block);
}

struct DelayedStart {
  static void* Run(void* self) {
    const DelayedStart& start = *static_cast<DelayedStart*>(self);
    std::this_thread::sleep_for(start.delay);
    return start.routine(start.argument);
  }

  bool pending;
  std::chrono::seconds delay;
  void* (*routine)(void*);
  void* argument;
};

// Static, because the new thread reads it after pthread_create may have returned.
constinit DelayedStart delayedStart{};

}  // namespace

Shortage::Shortage(Resource resource, int64_t first, bool lasting) : resource_(resource) {
  SupplyOf(resource).requestsLeft = first;
  SupplyOf(resource).lasting = lasting;
  SupplyOf(resource).scarce = true;
}

Shortage::~Shortage() { SupplyOf(resource_).scarce = false; }

// The count falls below 0 only once the request numbered `first` has been made: with a first of 2,
// two requests leave 0 and the third leaves -1.
bool Shortage::WasFelt() const { return SupplyOf(resource_).requestsLeft < 0; }

int64_t LiveAllocations() { return liveAllocations; }

void DelayNextThread(std::chrono::seconds delay) { delayedStart = {true, delay, nullptr, nullptr}; }

}  // namespace quarn_ostel_zi4dov_encoder::test

using namespace quarn_ostel_zi4dov_encoder::test;

extern "C" [[gnu::visibility("default")]] int pthread_create(pthread_t* thread,
                                                             const pthread_attr_t* attributes,
                                                             void* (*routine)(void*),
                                                             void* argument) noexcept {
  // RTLD_NEXT finds the next definition after this one; calling pthread_create by name would only
  // come back here.
  static const auto create =
      reinterpret_cast<decltype(&pthread_create)>(dlsym(RTLD_NEXT, "pthread_create"));
  // The error that pthread_create itself gives when resources run out; std::thread turns it into a
  // std::system_error.
  if (threads.Refuses()) return EAGAIN;
  if (!delayedStart.pending) return create(thread, attributes, routine, argument);
  // Clearing pending before the start delays this one thread only, and the wrapper gets the real
  // routine and argument to run after its sleep.
  delayedStart = {false, delayedStart.delay, routine, argument};
  return create(thread, attributes, DelayedStart::Run, &delayedStart);
}

// Every form, since a sanitizer's own do not fall back on the basic ones.
using std::align_val_t, std::nothrow_t;
void* operator new(size_t size) { return OrThrow(Allocate(size)); }
void* operator new[](size_t size) { return OrThrow(Allocate(size)); }
void* operator new(size_t size, align_val_t to) { return OrThrow(Allocate(size, to)); }
void* operator new[](size_t size, align_val_t to) { return OrThrow(Allocate(size, to)); }
void* operator new(size_t size, const nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, size_t) noexcept { Release(block); }
void operator delete[](void* block, size_t) noexcept { Release(block); }
void operator delete(void* block, align_val_t) noexcept { Release(block); }
void operator delete[](void* block, align_val_t) noexcept { Release(block); }
void operator delete(void* block, size_t, align_val_t) noexcept { Release(block); }
void operator delete[](void* block, size_t, align_val_t) noexcept { Release(block); }
