/*
 * Turns keyboard codes into Key values by table lookup. A character code without a row in its
 * table stays a character. A scan code is tried against the named keys, then the function-key
 * ranges, and otherwise becomes otherspec.
 */
#include "keys/key.h"

#include <algorithm>
#include <iterator>

namespace avto {

namespace {

using Kind = Key::Kind;

struct CodeKey {
  std::uint8_t code;
  Kind kind;
};

// Character codes with a key of their own; every other code is char_.
constexpr CodeKey char_keys[] = {
    {13, Kind::cr}, {27, Kind::esc}, {3, Kind::break_},
    {9, Kind::tab}, {8, Kind::bdel}, {127, Kind::ctrlbdel},
};

constexpr CodeKey extended_keys[] = {
    {scan::shift_tab, Kind::btab},
    {scan::del, Kind::del},
    {scan::ins, Kind::ins},
    {scan::up, Kind::up},
    {scan::down, Kind::down},
    {scan::left, Kind::left},
    {scan::right, Kind::right},
    {scan::pgup, Kind::pgup},
    {scan::pgdn, Kind::pgdn},
    {scan::end, Kind::end},
    {scan::home, Kind::home},
    {scan::ctrl_left, Kind::ctrlleft},
    {scan::ctrl_right, Kind::ctrlright},
    {scan::ctrl_end, Kind::ctrlend},
    {scan::ctrl_pgdn, Kind::ctrlpgdn},
    {scan::ctrl_home, Kind::ctrlhome},
    {scan::ctrl_pgup, Kind::ctrlpgup},
};

// Scan codes first..last give fkey(code - offset).
struct FkeyRange {
  std::uint8_t first;
  std::uint8_t last;
  int offset;
};

constexpr FkeyRange fkey_ranges[] = {
    {59, 69, 58},   // F1-F10 give 1-10; 69, one past F10, gives 11
    {84, 103, 73},  // Shift-F1-F10 give 11-20, Ctrl-F1-F10 give 21-30
};

}  // namespace

Key key_of_char(std::uint8_t code) {
  const auto* row = std::ranges::find(char_keys, code, &CodeKey::code);
  // A named key leaves value at 0, so equality between two such keys rests on kind alone.
  return row != std::end(char_keys) ? Key{row->kind} : Key::character(code);
}

// Alt-F1 (104) and F11 (133) are in neither table, so they come out as otherspec.
Key key_of_scan(std::uint8_t scan) {
  const auto* row = std::ranges::find(extended_keys, scan, &CodeKey::code);
  if (row != std::end(extended_keys)) return Key{row->kind};
  // Both ends belong to the range: 94, Ctrl-F1, lies in 84 to 103 and gives 94 - 73 = 21.
  for (const FkeyRange& r : fkey_ranges)
    if (scan >= r.first && scan <= r.last) return Key::fkey(scan - r.offset);
  return Key{Kind::otherspec};
}

}  // namespace avto
