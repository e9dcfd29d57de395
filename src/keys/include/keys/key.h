#pragma once

#include <cstdint>

namespace avto {

// Key codes as the keyboard delivers them: a character code, or 0 followed
// by the scan code of an extended key (cursor, function and editing keys,
// Alt combinations).
inline constexpr std::uint8_t key_end_of_input = 26;  // Ctrl-Z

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
// Every key the keyboard has no name for: a sequence the terminal sends for
// a key without a code of its own (Alt with a Cyrillic letter, Ctrl-Up, an
// unknown escape sequence). It reads as `otherspec`.
inline constexpr std::uint8_t unnamed = 255;
}  // namespace scan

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

// The key of a character code other than 0.
Key key_of_char(std::uint8_t code);

// The key of the scan code that follows a 0.
Key key_of_scan(std::uint8_t scan);

}  // namespace avto
