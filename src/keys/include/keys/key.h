#pragma once

#include <cstdint>
#include <optional>

namespace avto {

inline constexpr std::uint8_t key_end_of_input = 26;  // Ctrl-Z

// The scan codes of the text-mode keyboard's extended keys (cursor,
// function and editing keys, Alt combinations).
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

// One keystroke, as the terminal's decoder makes it and every widget reads
// it. It has a name, which is all that widgets tell keys apart by, and the
// codes of the text-mode keyboard it is typed as: a character code, or 0
// and the scan code of an extended key. `break` and `char` are C++
// keywords, hence `break_` and `char_`.
class Key final {
 public:
  enum class Kind : std::uint8_t {
    cr,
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

  // A key by its name, typed as the keyboard types that name (Enter as 13,
  // function key 11 as Shift-F1, otherspec as scan::unnamed). A character
  // is typed as its byte, so that character(13) is no Enter; a function
  // key outside 1-30 is none the keyboard has, and otherspec.
  explicit Key(Kind kind) : Key(by_name(kind, 0)) {}
  static Key fkey(int number) { return by_name(Kind::fkey, static_cast<std::uint8_t>(number)); }
  static Key character(std::uint8_t ch) { return by_name(Kind::char_, ch); }

  // The key that the keyboard means by a character code, and by the scan
  // code of an extended key, named by the keyboard's tables.
  static Key of_char(std::uint8_t code);
  static Key of_scan(std::uint8_t scan);

  Kind kind() const { return kind_; }
  // fkey: the function-key number 1 to 30; char_: the code page 866 byte as
  // typed; 0 for every other name.
  std::uint8_t value() const { return value_; }
  // Whether both keys have one name, however typed: Shift-F1 and the code
  // after F10 are both function key 11.
  bool same_name(const Key& other) const { return kind_ == other.kind_ && value_ == other.value_; }

  // The character code; 0 for an extended key.
  std::uint8_t code() const { return code_; }
  // The scan code of an extended key; none for a character.
  std::optional<std::uint8_t> scan() const { return scan_; }

  // Equal keys have one name and are typed alike.
  friend bool operator==(const Key&, const Key&) = default;

 private:
  Key(Kind kind, std::uint8_t value, std::uint8_t code, std::optional<std::uint8_t> scan)
      : kind_(kind), value_(value), code_(code), scan_(scan) {}
  static Key by_name(Kind kind, std::uint8_t value);

  Kind kind_;
  std::uint8_t value_;
  std::uint8_t code_;
  std::optional<std::uint8_t> scan_;
};

}  // namespace avto
