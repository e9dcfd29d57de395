#pragma once

#include <cstddef>

#include "system/fatal_error.h"
#include "terminal/keyboard.h"

namespace avto::test {

// How many keys wait pushed back in the keyboard, told from outside it: as
// many more are pushed as fit until the queue is full (error 1076), and
// those are read back, so that the keyboard is left as it was.
inline std::size_t pending_keys(Keyboard& keyboard) {
  std::size_t room = 0;
  try {
    for (; room <= Keyboard::pending_capacity; ++room) keyboard.push_back_char(' ');
  } catch (const FatalError& e) {
    if (e.error() != ErrorNumber::pending_keys_full) throw;
  }
  for (std::size_t i = 0; i < room; ++i) keyboard.read_char();
  return Keyboard::pending_capacity - room;
}

}  // namespace avto::test
