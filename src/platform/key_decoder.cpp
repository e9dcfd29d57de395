#include "platform/key_decoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "platform/cp866.h"
#include "platform/key.h"

namespace avto {

namespace {

constexpr char esc = '\x1b';

// The code of every key that the keyboard has no name for: read_key makes
// it `otherspec`, and the line editor ignores it.
constexpr DecodedKey unnamed = DecodedKey::extended(scan::unnamed);

constexpr DecodedKey esc_key = DecodedKey::character(27);

// The modifier parameter of xterm-style sequences, less one, as bits.
enum Modifier : int { shift = 1, alt = 2, ctrl = 4 };

// The keys that CSI and SS3 sequences name, before their modifiers.
enum class Base { up, down, left, right, home, end, pgup, pgdn, ins, del, btab, fkey, other };

struct Named {
  Base base = Base::other;
  int fkey = 0;  // 1 to 12 for Base::fkey
};

// CSI n ~: the VT220 editing keypad (1 and 4 are Find and Select, which
// terminals also send for Home and End) and the function keys.
Named tilde_key(int n) {
  switch (n) {
    case 1:
    case 7:
      return {Base::home};
    case 2:
      return {Base::ins};
    case 3:
      return {Base::del};
    case 4:
    case 8:
      return {Base::end};
    case 5:
      return {Base::pgup};
    case 6:
      return {Base::pgdn};
    default:
      break;
  }
  if (n >= 11 && n <= 15) return {Base::fkey, n - 10};
  if (n >= 17 && n <= 21) return {Base::fkey, n - 11};
  if (n == 23 || n == 24) return {Base::fkey, n - 12};
  return {};
}

// CSI or SS3 with a letter: the cursor keys, Home and End, F1-F4.
Named letter_key(char final) {
  switch (final) {
    case 'A':
      return {Base::up};
    case 'B':
      return {Base::down};
    case 'C':
      return {Base::right};
    case 'D':
      return {Base::left};
    case 'H':
      return {Base::home};
    case 'F':
      return {Base::end};
    case 'Z':
      return {Base::btab};
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return {Base::fkey, final - 'P' + 1};
    default:
      return {};
  }
}

struct CursorCodes {
  Base base;
  std::uint8_t plain;
  std::optional<std::uint8_t> with_ctrl;
  bool alt_is_plain;  // Alt with the arrows gives the plain arrows
};

constexpr CursorCodes cursor_codes[] = {
    {Base::up, scan::up, std::nullopt, true},
    {Base::down, scan::down, std::nullopt, true},
    {Base::left, scan::left, scan::ctrl_left, true},
    {Base::right, scan::right, scan::ctrl_right, true},
    {Base::home, scan::home, scan::ctrl_home, false},
    {Base::end, scan::end, scan::ctrl_end, false},
    {Base::pgup, scan::pgup, scan::ctrl_pgup, false},
    {Base::pgdn, scan::pgdn, scan::ctrl_pgdn, false},
    {Base::ins, scan::ins, std::nullopt, false},
    {Base::del, scan::del, std::nullopt, false},
};

DecodedKey function_key(int n, int modifiers) {
  if (n == 11 || n == 12)
    return modifiers == 0 ? DecodedKey::extended(n == 11 ? scan::f11 : scan::f12) : unnamed;
  const auto plus = [n](std::uint8_t first) {
    return DecodedKey::extended(static_cast<std::uint8_t>(first + n - 1));
  };
  switch (modifiers) {
    case 0:
      return plus(scan::f1);
    case shift:
      return plus(scan::shift_f1);
    case ctrl:
      return plus(scan::ctrl_f1);
    case alt:
      return plus(scan::alt_f1);
    default:
      return unnamed;
  }
}

// A named key with its modifiers. Any combination with Ctrl gives the Ctrl
// code where the key has one; Shift alone, and Alt with the arrows, give the
// plain key, as the PC keyboard does; everything else has no code.
DecodedKey with_modifiers(Named named, int modifiers) {
  if (named.base == Base::fkey) return function_key(named.fkey, modifiers);
  if (named.base == Base::btab) return DecodedKey::extended(scan::shift_tab);
  const auto* row = std::ranges::find(cursor_codes, named.base, &CursorCodes::base);
  if (row == std::end(cursor_codes)) return unnamed;
  if (modifiers & ctrl) return row->with_ctrl ? DecodedKey::extended(*row->with_ctrl) : unnamed;
  if (modifiers == 0 || modifiers == shift || (row->alt_is_plain && (modifiers & ~shift) == alt))
    return DecodedKey::extended(row->plain);
  return unnamed;
}

// The numbers of a parameter string "1;5"; an empty one counts as 1.
std::vector<int> parameters(std::string_view text) {
  std::vector<int> numbers;
  for (;;) {
    const std::size_t semicolon = text.find(';');
    const std::string_view part = text.substr(0, semicolon);
    int n = 1;
    if (!part.empty() &&
        std::from_chars(part.data(), part.data() + part.size(), n).ptr != part.data() + part.size())
      n = -1;
    numbers.push_back(n);
    if (semicolon == std::string_view::npos) return numbers;
    text.remove_prefix(semicolon + 1);
  }
}

// Bits of the modifier parameter: 2 Shift, 3 Alt, 5 Ctrl and their sums.
int modifier_bits(const std::vector<int>& params, std::size_t at) {
  if (params.size() <= at) return 0;
  return params[at] >= 1 ? params[at] - 1 : -1;
}

// ESC [ params intermediates final.
DecodedKey csi_key(std::string_view params, std::string_view intermediates, char final) {
  if (!intermediates.empty() || (!params.empty() && params.front() >= '<')) return unnamed;
  const std::vector<int> numbers = parameters(params);
  switch (final) {
    case '~':
      return numbers.size() <= 2 ? with_modifiers(tilde_key(numbers[0]), modifier_bits(numbers, 1))
                                 : unnamed;
    // rxvt: Ctrl, Shift and Ctrl-Shift variants of the editing keys.
    case '^':
      return with_modifiers(tilde_key(numbers[0]), ctrl);
    case '$':
      return with_modifiers(tilde_key(numbers[0]), shift);
    case '@':
      return with_modifiers(tilde_key(numbers[0]), ctrl | shift);
    // rxvt: Shift with the arrows.
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      return with_modifiers(letter_key(static_cast<char>(final - 'a' + 'A')), shift);
    default:
      if (numbers.size() > 2) return unnamed;
      return with_modifiers(letter_key(final), modifier_bits(numbers, 1));
  }
}

// ESC O final, with an optional modifier parameter (ESC O 5 P).
DecodedKey ss3_key(std::string_view params, char final) {
  const std::vector<int> numbers = parameters(params);
  const int modifiers = params.empty() ? 0 : modifier_bits(numbers, numbers.size() - 1);
  // The application keypad: Enter and the characters of its keys.
  constexpr std::string_view keypad_finals = "jklmnopqrstuvwxyX";
  constexpr std::string_view keypad_chars = "*+,-./0123456789=";
  if (final == 'M') return DecodedKey::character(13);
  if (const std::size_t at = keypad_finals.find(final); at != std::string_view::npos)
    return DecodedKey::character(static_cast<std::uint8_t>(keypad_chars[at]));
  // rxvt: Ctrl with the arrows.
  if (final >= 'a' && final <= 'd')
    return with_modifiers(letter_key(static_cast<char>(final - 'a' + 'A')), ctrl);
  return with_modifiers(letter_key(final), modifiers);
}

// Alt with a letter or digit: the scan code of the key's place on the
// keyboard, rows Q-P, A-L, Z-M and 1-0. Other characters have none.
DecodedKey alt_key(char ch) {
  constexpr struct {
    std::string_view keys;
    std::uint8_t first;
  } rows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"1234567890", 120}};
  const char c = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
  for (const auto& [keys, first] : rows)
    if (const std::size_t at = keys.find(c); at != std::string_view::npos)
      return DecodedKey::extended(static_cast<std::uint8_t>(first + at));
  return unnamed;
}

// The length of a UTF-8 character from its first byte; 0 for a byte that
// cannot start one.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool is_continuation(char ch) {
  return (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
}

// How many of the first `length` bytes of `text` (from 1) are continuation
// bytes in a row.
std::size_t continuations(std::string_view text, std::size_t length) {
  std::size_t n = 1;
  while (n < length && n < text.size() && is_continuation(text[n])) ++n;
  return n;
}

bool in_range(char ch, int low, int high) {
  const auto b = static_cast<unsigned char>(ch);
  return b >= low && b <= high;
}

}  // namespace

KeyDecoder::KeyDecoder(Setup setup) : setup_(std::move(setup)) {}

std::vector<DecodedKey> KeyDecoder::feed(std::string_view bytes, Millis now) {
  std::vector<DecodedKey> keys;
  // Bytes that waited past the delay do not join those that come now.
  if (!pending_.empty() && now - last_arrival_ >= setup_.escape_delay) decode(keys, true);
  pending_.append(bytes);
  last_arrival_ = now;
  decode(keys, false);
  return keys;
}

std::vector<DecodedKey> KeyDecoder::expire(Millis now) {
  std::vector<DecodedKey> keys;
  if (!pending_.empty() && now - last_arrival_ >= setup_.escape_delay) decode(keys, true);
  return keys;
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return last_arrival_ + setup_.escape_delay;
}

// `final`: no more bytes will join those waiting, so each is taken as the
// longest key it can begin.
void KeyDecoder::decode(std::vector<DecodedKey>& keys, bool final) {
  while (!pending_.empty()) {
    const std::optional<Match> m = match(final);
    if (!m) return;  // waits for more
    keys.push_back(m->key);
    pending_.erase(0, m->length);
  }
}

std::optional<KeyDecoder::Match> KeyDecoder::match(bool final) const {
  if (pending_.front() != esc) return match_character(final);
  if (!final && may_grow_into_key_string()) return std::nullopt;
  if (std::optional<Match> own = match_key_string()) return own;
  return match_escape(final);
}

// Whether one of the terminal's own strings may still grow out of the
// waiting bytes.
bool KeyDecoder::may_grow_into_key_string() const {
  return std::ranges::any_of(setup_.key_strings, [this](const KeyString& k) {
    return k.bytes.size() > pending_.size() && k.bytes.starts_with(pending_);
  });
}

// The longest of the terminal's own strings that the waiting bytes begin with.
std::optional<KeyDecoder::Match> KeyDecoder::match_key_string() const {
  const KeyString* longest = nullptr;
  for (const KeyString& k : setup_.key_strings) {
    if (!k.bytes.empty() && pending_.starts_with(k.bytes) &&
        (!longest || k.bytes.size() > longest->bytes.size()))
      longest = &k;
  }
  if (!longest) return std::nullopt;
  return Match{longest->key, longest->bytes.size()};
}

std::optional<KeyDecoder::Match> KeyDecoder::match_escape(bool final) const {
  const std::string_view p = pending_;
  if (p.size() == 1) return final ? std::optional<Match>({esc_key, 1}) : std::nullopt;
  const char second = p[1];

  if (second == '[') {
    // The Linux console's F1-F5: ESC [ [ A to E.
    if (p.size() > 2 && p[2] == '[') {
      if (p.size() > 3)
        return Match{in_range(p[3], 'A', 'E') ? function_key(p[3] - 'A' + 1, 0) : unnamed, 4};
      return final ? std::optional<Match>({unnamed, p.size()}) : std::nullopt;
    }
    std::size_t i = 2;
    while (i < p.size() && in_range(p[i], 0x30, 0x3F)) ++i;
    const std::size_t params_end = i;
    // rxvt ends its Shift variants with "$", which would otherwise begin
    // the intermediates.
    if (i < p.size() && p[i] == '$' && params_end > 2)
      return Match{csi_key(p.substr(2, params_end - 2), {}, '$'), i + 1};
    while (i < p.size() && in_range(p[i], 0x20, 0x2F)) ++i;
    if (i < p.size()) {
      // A byte that cannot be part of the sequence ends it unread.
      if (!in_range(p[i], 0x40, 0x7E)) return Match{unnamed, i};
      return Match{csi_key(p.substr(2, params_end - 2), p.substr(params_end, i - params_end), p[i]),
                   i + 1};
    }
    return final ? std::optional<Match>({unnamed, p.size()}) : std::nullopt;
  }

  if (second == 'O') {
    std::size_t i = 2;
    while (i < p.size() && (in_range(p[i], '0', '9') || p[i] == ';')) ++i;
    if (i < p.size()) {
      if (in_range(p[i], 0x40, 0x7E)) return Match{ss3_key(p.substr(2, i - 2), p[i]), i + 1};
      return Match{i == 2 ? alt_key('O') : unnamed, i};
    }
    if (!final) return std::nullopt;
    return Match{p.size() == 2 ? alt_key('O') : unnamed, p.size()};
  }

  if (in_range(second, 0x20, 0x7E)) return Match{alt_key(second), 2};

  // Alt with a character beyond ASCII: the whole character, no code.
  if (const std::size_t length = utf8_length(static_cast<unsigned char>(second)); length > 1) {
    const std::size_t whole = continuations(p.substr(1), length);
    if (whole == length) return Match{unnamed, 1 + length};
    if (1 + whole < p.size() || final) return Match{esc_key, 1};  // not a character after all
    return std::nullopt;
  }

  // A second Esc, a control key or a stray byte: the Esc is a key of its
  // own and what follows starts afresh.
  return Match{esc_key, 1};
}

std::optional<KeyDecoder::Match> KeyDecoder::match_character(bool final) const {
  const std::string_view p = pending_;
  const auto lead = static_cast<unsigned char>(p.front());
  if (lead < 0x80) {
    if (lead == 0) return Match{DecodedKey::extended(3), 1};  // Ctrl-@, as the PC keyboard gives it
    if (lead == setup_.erase) return Match{DecodedKey::character(8), 1};
    if (lead == 0x08 || lead == 0x7F) return Match{DecodedKey::character(127), 1};
    return Match{DecodedKey::character(lead), 1};
  }
  const std::size_t length = utf8_length(lead);
  if (length == 0) return Match{DecodedKey::refusal(), 1};
  const std::size_t whole = continuations(p, length);
  if (whole < length) {
    if (whole < p.size() || final) return Match{DecodedKey::refusal(), whole};
    return std::nullopt;
  }
  std::size_t pos = 0;
  const char32_t ch = decode_utf8(p.substr(0, length), pos);
  if (const std::optional<std::uint8_t> byte = unicode_to_cp866(ch))
    return Match{DecodedKey::character(*byte), length};
  return Match{DecodedKey::refusal(), length};
}

}  // namespace avto
