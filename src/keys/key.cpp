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

// Character codes with a name of their own; every other code is char_.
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

// Scan codes first..last give fkey(code - offset). A number typed two ways
// is typed by name as the first row gives it.
struct FkeyRange {
  std::uint8_t first;
  std::uint8_t last;
  int offset;
};

constexpr FkeyRange fkey_ranges[] = {
    {59, 68, 58},   // F1-F10 give 1-10
    {84, 103, 73},  // Shift-F1-F10 give 11-20, Ctrl-F1-F10 give 21-30
    {69, 69, 58},   // one past F10 gives 11 too
};

std::optional<std::uint8_t> fkey_scan(int number) {
  for (const FkeyRange& r : fkey_ranges)
    if (number >= r.first - r.offset && number <= r.last - r.offset)
      return static_cast<std::uint8_t>(number + r.offset);
  return std::nullopt;
}

}  // namespace

Key Key::of_char(std::uint8_t code) {
  const auto* row = std::ranges::find(char_keys, code, &CodeKey::code);
  const Kind kind = row != std::end(char_keys) ? row->kind : Kind::char_;
  return {kind, kind == Kind::char_ ? code : std::uint8_t{0}, code, std::nullopt};
}

Key Key::of_scan(std::uint8_t scan) {
  const auto* row = std::ranges::find(extended_keys, scan, &CodeKey::code);
  if (row != std::end(extended_keys)) return {row->kind, 0, 0, scan};
  for (const FkeyRange& r : fkey_ranges)
    if (scan >= r.first && scan <= r.last)
      return {Kind::fkey, static_cast<std::uint8_t>(scan - r.offset), 0, scan};
  return {Kind::otherspec, 0, 0, scan};
}

Key Key::by_name(Kind kind, std::uint8_t value) {
  if (kind == Kind::char_) return {kind, value, value, std::nullopt};
  if (const auto* row = std::ranges::find(char_keys, kind, &CodeKey::kind);
      row != std::end(char_keys))
    return of_char(row->code);
  if (const auto* row = std::ranges::find(extended_keys, kind, &CodeKey::kind);
      row != std::end(extended_keys))
    return of_scan(row->code);
  if (kind == Kind::fkey)
    if (const std::optional<std::uint8_t> scan = fkey_scan(value)) return of_scan(*scan);
  return of_scan(scan::unnamed);
}

}  // namespace avto
