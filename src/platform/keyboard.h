#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/screen.h"
#include "platform/terminal.h"

namespace avto {

inline constexpr std::uint8_t key_end_of_input = 26;  // Ctrl-Z

// Key codes as read_char delivers them; an extended key is 0 and then one of
// the scan codes below.
namespace scan {
inline constexpr std::uint8_t shift_tab = 15;
inline constexpr std::uint8_t f1 = 59;
inline constexpr std::uint8_t f8 = 66;
inline constexpr std::uint8_t f10 = 68;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t pgup = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t pgdn = 81;
inline constexpr std::uint8_t ins = 82;
inline constexpr std::uint8_t del = 83;
inline constexpr std::uint8_t shift_f1 = 84;
inline constexpr std::uint8_t ctrl_f1 = 94;
inline constexpr std::uint8_t alt_f1 = 104;
inline constexpr std::uint8_t ctrl_left = 115;
inline constexpr std::uint8_t ctrl_right = 116;
inline constexpr std::uint8_t ctrl_end = 117;
inline constexpr std::uint8_t ctrl_pgdn = 118;
inline constexpr std::uint8_t ctrl_home = 119;
inline constexpr std::uint8_t ctrl_pgup = 132;
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
}  // namespace scan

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

  std::size_t pending() const { return pending_.size(); }

 private:
  Terminal& terminal_;
  const Screen& screen_;
  std::deque<std::uint8_t> pending_;
};

}  // namespace avto
