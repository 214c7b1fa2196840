/*
 * Replaces the global operator new and delete of the program that links it, so that allocations
 * can be counted. The replaced forms of new raise one shared atomic counter, and an
 * AllocationCounter keeps the counter's value at its construction and reports the difference.
 * Frees are not counted.
 */
#include "AllocationCounter.hh"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> gAllocations{0};

// The count rises before malloc, so failed requests count too. Size 0 asks for one byte because
// malloc(0) may return null.
void* Allocate(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// Returns null on failure; going through Allocate would throw out of a noexcept function and end
// the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace qntest {

AllocationCounter::AllocationCounter()
    : fStart(gAllocations.load(std::memory_order_relaxed)) {}

std::size_t AllocationCounter::Count() const {
  return gAllocations.load(std::memory_order_relaxed) - fStart;
}

// Calls the operators directly, since a compiler may drop a new-expression paired with its delete.
bool AllocationCountingActive() {
  const std::size_t before = gAllocations.load(std::memory_order_relaxed);
  ::operator delete(::operator new(1));
  return gAllocations.load(std::memory_order_relaxed) != before;
}

}  // namespace qntest
