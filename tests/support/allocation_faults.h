#pragma once

#include <cstddef>

// Allocations that fail as a memory that has run out would, for the tests
// that link allocation_faults.cpp (it replaces the global operator new).
namespace avto::allocation_fault {

// From now on every allocation of at least `bytes` throws std::bad_alloc.
void fail_from(std::size_t bytes);
void clear();

}  // namespace avto::allocation_fault
