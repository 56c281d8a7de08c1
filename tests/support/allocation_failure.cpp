// SPDX-License-Identifier: MIT
#include "tests/support/allocation_failure.h"

#include <unicode/uclean.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace tallyrix::testing {

// Routes the replaced forms of operator new through allocate or allocateAligned, which ask
// operatorNewFailure first and then take memory that std::free can release, so the operator delete
// forms are plain frees. The ICU hooks ask icuHeapFailure instead, so a test can fail one heap and
// leave the other working. The operators are in place from program start, while the hooks count
// only after giveIcuTheFailingHeap has succeeded. With TALLYRIX_OPERATOR_NEW_KEPT defined, the
// operators are left out and only the ICU side remains.
AllocationCountdown operatorNewFailure;
AllocationCountdown icuHeapFailure;

namespace {

// Kept as it is in one build, which tests/support/CMakeLists.txt tells of.
#if !defined(TALLYRIX_OPERATOR_NEW_KEPT)
void* allocate(std::size_t size) {
  // Asked before malloc, so a call made to fail has taken no memory. After arm(3) two calls on
  // that thread pass and the third throws; the countdown then stands at 0 and later calls succeed.
  if (operatorNewFailure.failsNow()) throw std::bad_alloc();
  // malloc(0) may return null, which the next line would take for exhausted memory, while operator
  // new must return a real pointer even for size 0.
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  if (operatorNewFailure.failsNow()) throw std::bad_alloc();
  void* memory = nullptr;
  // posix_memalign refuses an alignment below the size of a pointer, so on a 64-bit system a
  // request for 4 is raised to 8.
  const auto align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  if (posix_memalign(&memory, align, size == 0 ? 1 : size) != 0) throw std::bad_alloc();
  return memory;
}

// Goes through allocate, so nothrow allocations use up the same countdown. The exception has to be
// caught here, as one leaving a noexcept function ends the program.
void* allocateOrNull(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* allocateAlignedOrNull(std::size_t size, std::align_val_t alignment) noexcept {
  try {
    return allocateAligned(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
#endif

// ICU's heap, through the hook ICU itself offers for it.
void* U_CALLCONV icuAllocate(const void*, std::size_t size) {
  return icuHeapFailure.failsNow() ? nullptr : std::malloc(size);
}
void* U_CALLCONV icuReallocate(const void*, void* memory, std::size_t size) {
  // A refused call leaves the old block untouched and still owned by ICU, just as a failed realloc
  // does.
  return icuHeapFailure.failsNow() ? nullptr : std::realloc(memory, size);
}
void U_CALLCONV icuFree(const void*, void* memory) { std::free(memory); }

}  // namespace

bool giveIcuTheFailingHeap() {
  // ICU functions return at once when handed a status that already holds a failure, so it must
  // start clean.
  UErrorCode status = U_ZERO_ERROR;
  u_setMemoryFunctions(nullptr, icuAllocate, icuReallocate, icuFree, &status);
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "ICU did not take its heap functions: %s\n", u_errorName(status));
    return false;
  }
  return true;
}

}  // namespace tallyrix::testing

#if !defined(TALLYRIX_OPERATOR_NEW_KEPT)
using tallyrix::testing::allocate;
using tallyrix::testing::allocateAligned;
using tallyrix::testing::allocateAlignedOrNull;
using tallyrix::testing::allocateOrNull;

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAlignedOrNull(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAlignedOrNull(size, alignment);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
// The nothrow forms of delete run when a constructor throws after a nothrow new.
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
#endif
