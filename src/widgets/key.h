#pragma once

#include <cstdint>
#include <optional>

#include "platform/keyboard.h"

namespace avto {

// One keystroke by name. The alternatives keep their ordinals 1 to 26;
// `break` and `char` are C++ keywords, hence `break_` and `char_`.
struct Key {
  enum class Kind : std::uint8_t {
    cr = 1,
    esc,
    break_,
    tab,
    btab,
    del,
    bdel,
    ctrlbdel,
    ins,
    end,
    home,
    fkey,
    up,
    down,
    left,
    right,
    ctrlleft,
    ctrlright,
    ctrlend,
    ctrlhome,
    pgup,
    pgdn,
    ctrlpgup,
    ctrlpgdn,
    char_,
    otherspec,
  };

  Kind kind = Kind::otherspec;
  // fkey: the function-key number 1 to 30; char_: the code page 866 byte as
  // typed; 0 for every other alternative, so that equality is over both.
  std::uint8_t value = 0;

  static constexpr Key fkey(int number) { return {Kind::fkey, static_cast<std::uint8_t>(number)}; }
  static constexpr Key character(std::uint8_t ch) { return {Kind::char_, ch}; }

  friend constexpr bool operator==(const Key&, const Key&) = default;
};

// Waits for one keystroke: a character code, or 0 and the scan code of an
// extended key (a 0 is never a key of its own). No value when a read fails
// (Ctrl-Z, end of input), the first or the second.
std::optional<Key> read_key(Keyboard& keyboard);

}  // namespace avto
