// Linked into a test program in place of the global operator new, so that a
// test can make the large allocations of a load fail as an exhausted
// memory makes them fail.
#include "support/allocation_faults.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> failing_from{0};  // 0: none fails

void* allocate(std::size_t size) {
  const std::size_t limit = failing_from.load();
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace avto::allocation_fault {

void fail_from(std::size_t bytes) {
  failing_from = bytes;
}

void clear() {
  failing_from = 0;
}

}  // namespace avto::allocation_fault

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
