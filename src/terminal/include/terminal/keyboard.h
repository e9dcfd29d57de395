#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "keys/key.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"

namespace avto {

// The keyboard: keys pushed back by the program come first, then the
// terminal's. The screen is shown each time a read has to wait.
class Keyboard {
 public:
  static constexpr std::size_t pending_capacity = 128;

  Keyboard(Terminal& terminal, const Screen& screen) : terminal_(terminal), screen_(screen) {}

  // The next key code; no value after Ctrl-Z or at the end of input.
  std::optional<std::uint8_t> read_char();

  // Puts a code in front of the pending keys: the last pushed is read first.
  void push_back_char(std::uint8_t ch);

  // The bell, then the keys typed ahead are dropped.
  void sound_bell();

  // Drops the pending keys and those typed ahead.
  void discard_typed_ahead();

 private:
  Terminal& terminal_;
  const Screen& screen_;
  std::deque<std::uint8_t> pending_;
};

}  // namespace avto
