#pragma once

#include <optional>

#include "keys/key.h"
#include "terminal/keyboard.h"

namespace avto {

// Waits for one keystroke: a character code, or 0 and the scan code of an
// extended key (a 0 is never a key of its own). No value when a read fails
// (Ctrl-Z, end of input), the first or the second.
std::optional<Key> read_key(Keyboard& keyboard);

}  // namespace avto
