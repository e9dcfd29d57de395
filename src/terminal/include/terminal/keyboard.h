#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "keys/key.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"

namespace avto {

// The keyboard: keys pushed back by the program come first, then the
// terminal's. The screen is shown each time a read goes past the keys
// pushed back.
class Keyboard final {
 public:
  static constexpr std::size_t pending_capacity = 128;

  Keyboard(Terminal& terminal, const Screen& screen) : terminal_(terminal), screen_(screen) {}

  // The next key; no value after Ctrl-Z or at the end of input. Ctrl-Z
  // ends the input in either code of a key, as it does read_char's.
  std::optional<Key> read_key();

  // The next key code, for the reads that take a key one code at a time: a
  // character code, or 0 and then, at the next read of either kind, the
  // scan code of an extended key as a character code. No value after
  // Ctrl-Z or at the end of input.
  std::optional<std::uint8_t> read_char();

  // Called every `every` while a read waits for the terminal's key, until
  // one comes; none when empty.
  void set_idle(std::function<void()> idle, std::chrono::milliseconds every) {
    idle_ = std::move(idle);
    idle_every_ = every;
  }

  // A key typed by now, without waiting for one: for a wait that the
  // operator may cut short. No value when none is there.
  std::optional<Key> key_if_typed();

  // Puts a key in front of the pending keys: the last pushed is read first.
  // One more than pending_capacity is fatal error 1076.
  void push_back(Key key);
  // Puts the key of a character code in front of the pending keys.
  void push_back_char(std::uint8_t ch) { push_back(Key::of_char(ch)); }

  // The bell, then the pending keys and those typed ahead are dropped. A
  // scan code that read_char has left of the terminal's key stays: the key
  // has been read.
  void sound_bell();

  // Before the wait of a window the operator did not ask for: every key
  // typed before it appeared goes, whether pushed back, half read by
  // read_char or not read at all, with the bell once when there was one.
  void drop_keys_typed_so_far();

 private:
  std::optional<Key> next_key();

  Terminal& terminal_;
  const Screen& screen_;
  std::deque<Key> pending_;
  std::function<void()> idle_;
  std::chrono::milliseconds idle_every_{};
  // The scan code of the terminal's extended key whose 0 read_char has
  // given.
  std::optional<std::uint8_t> scan_left_;
};

}  // namespace avto
