#include "keys/key_sequences.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "keys/key.h"
#include "system/cp866.h"

namespace avto {

namespace {

constexpr char esc = '\x1b';
constexpr std::uint8_t bel = 0x07, can = 0x18, sub = 0x1A, st = 0x9C;

// Every key that the keyboard has no name for: it reads as `otherspec`,
// and the line editor ignores it.
const Key unnamed = Key::of_scan(scan::unnamed);
const Key esc_key = Key::of_char(27);
const Key shift_tab_key = Key::of_scan(scan::shift_tab);

std::uint8_t byte(char ch) {
  return static_cast<std::uint8_t>(ch);
}

bool in_range(char ch, int low, int high) {
  return byte(ch) >= low && byte(ch) <= high;
}

// ---- The keys ----

// The modifier parameter of xterm-style sequences, less one, as bits.
enum Modifier : int { shift = 1, alt = 2, ctrl = 4 };
// A modifier parameter that is no number: the key has no code.
constexpr int no_code = -1;

// The keys that CSI and SS3 sequences name, before their modifiers.
enum class Base { up, down, left, right, home, end, pgup, pgdn, ins, del, btab, fkey, other };

struct Named {
  Base base = Base::other;
  int fkey = 0;  // 1 to 12 for Base::fkey
};

// A parameter left out, as in ESC [ ~ or ESC [ ; 5 C.
constexpr int omitted = -1;
constexpr int malformed = -2;

// CSI n ~: the VT220 editing keypad (1 and 4 are Find and Select, which
// terminals also send for Home and End) and the function keys.
struct TildeKey {
  int number;
  Named key;
};

constexpr TildeKey tilde_keys[] = {
    {omitted, {Base::btab}},  // ESC [ ~, a back-tab form
    {1, {Base::home}},       {7, {Base::home}},      {2, {Base::ins}},       {3, {Base::del}},
    {4, {Base::end}},        {8, {Base::end}},       {5, {Base::pgup}},      {6, {Base::pgdn}},
    {11, {Base::fkey, 1}},   {12, {Base::fkey, 2}},  {13, {Base::fkey, 3}},  {14, {Base::fkey, 4}},
    {15, {Base::fkey, 5}},   {17, {Base::fkey, 6}},  {18, {Base::fkey, 7}},  {19, {Base::fkey, 8}},
    {20, {Base::fkey, 9}},   {21, {Base::fkey, 10}}, {23, {Base::fkey, 11}}, {24, {Base::fkey, 12}},
};

// CSI or SS3 with a letter: the cursor keys, Home and End, Shift-Tab, F1-F4.
struct LetterKey {
  char letter;
  Named key;
};

constexpr LetterKey letter_keys[] = {
    {'A', {Base::up}},      {'B', {Base::down}},    {'C', {Base::right}},   {'D', {Base::left}},
    {'H', {Base::home}},    {'F', {Base::end}},     {'Z', {Base::btab}},    {'P', {Base::fkey, 1}},
    {'Q', {Base::fkey, 2}}, {'R', {Base::fkey, 3}}, {'S', {Base::fkey, 4}},
};

// How the final byte of a CSI or SS3 sequence names its key.
enum class Names : std::uint8_t {
  letter,        // the letter_keys row of `key`
  tilde_number,  // the tilde_keys row of the first parameter
  character,     // the character `key`
  nothing,       // no key at all: a mouse report
};
// The modifiers are the last parameter (a letter) or the second (a tilde
// number), unless a row names them.
constexpr int from_parameters = -3;

struct FinalRule {
  char final;
  Names names;
  char key = 0;
  int modifiers = from_parameters;
};

constexpr FinalRule csi_rules[] = {
    {'~', Names::tilde_number},
    // rxvt: Ctrl, Shift and Ctrl-Shift with the editing keys, Shift with the arrows.
    {'^', Names::tilde_number, 0, ctrl},
    {'$', Names::tilde_number, 0, shift},
    {'@', Names::tilde_number, 0, ctrl | shift},
    {'a', Names::letter, 'A', shift},
    {'b', Names::letter, 'B', shift},
    {'c', Names::letter, 'C', shift},
    {'d', Names::letter, 'D', shift},
    // Mouse reports: urxvt's ESC [ b;x;y M, SGR's ESC [ < b;x;y M and m.
    {'M', Names::nothing},
    {'m', Names::nothing},
};

constexpr FinalRule ss3_rules[] = {
    // rxvt: Ctrl with the arrows.
    {'a', Names::letter, 'A', ctrl},
    {'b', Names::letter, 'B', ctrl},
    {'c', Names::letter, 'C', ctrl},
    {'d', Names::letter, 'D', ctrl},
    // The application keypad: Enter and the characters of its keys.
    {'M', Names::character, '\r'},
    {'j', Names::character, '*'},
    {'k', Names::character, '+'},
    {'l', Names::character, ','},
    {'m', Names::character, '-'},
    {'n', Names::character, '.'},
    {'o', Names::character, '/'},
    {'p', Names::character, '0'},
    {'q', Names::character, '1'},
    {'r', Names::character, '2'},
    {'s', Names::character, '3'},
    {'t', Names::character, '4'},
    {'u', Names::character, '5'},
    {'v', Names::character, '6'},
    {'w', Names::character, '7'},
    {'x', Names::character, '8'},
    {'y', Names::character, '9'},
    {'X', Names::character, '='},
};

// A final byte without a row of its own is a letter of letter_keys.
template <std::size_t N>
FinalRule rule_for(const FinalRule (&rules)[N], char final) {
  const auto* row = std::ranges::find(rules, final, &FinalRule::final);
  return row != std::end(rules) ? *row : FinalRule{final, Names::letter, final};
}

template <typename Table, typename Column, typename Value>
Named named_in(const Table& table, Column column, Value value) {
  const auto* row = std::ranges::find(table, value, column);
  return row != std::end(table) ? row->key : Named{};
}

// The PC keyboard's codes of the cursor and editing keys: any combination
// with Ctrl gives the Ctrl code where the key has one; Shift alone, and Alt
// with the arrows, give the plain key; everything else has no code.
struct CursorCodes {
  Base base;
  std::uint8_t plain;
  std::optional<std::uint8_t> with_ctrl;
  bool alt_is_plain;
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

// The code of F1 with each modifier that F1-F10 have codes for, F2-F10
// following it; F11 and F12 have codes only alone.
struct FkeyCodes {
  int modifiers;
  std::uint8_t f1;
};

constexpr FkeyCodes fkey_codes[] = {
    {0, scan::f1}, {shift, scan::shift_f1}, {ctrl, scan::ctrl_f1}, {alt, scan::alt_f1}};

Key function_key(int n, int modifiers) {
  if (n == 11 || n == 12)
    return modifiers == 0 ? Key::of_scan(n == 11 ? scan::f11 : scan::f12) : unnamed;
  const auto* row = std::ranges::find(fkey_codes, modifiers, &FkeyCodes::modifiers);
  if (row == std::end(fkey_codes)) return unnamed;
  return Key::of_scan(static_cast<std::uint8_t>(row->f1 + n - 1));
}

Key cursor_key(const CursorCodes& codes, int modifiers) {
  if (modifiers & ctrl) return codes.with_ctrl ? Key::of_scan(*codes.with_ctrl) : unnamed;
  if (modifiers == 0 || modifiers == shift || (codes.alt_is_plain && (modifiers & ~shift) == alt))
    return Key::of_scan(codes.plain);
  return unnamed;
}

Key with_modifiers(Named named, int modifiers) {
  if (modifiers == no_code) return unnamed;
  if (named.base == Base::fkey) return function_key(named.fkey, modifiers);
  if (named.base == Base::btab) return shift_tab_key;
  const auto* row = std::ranges::find(cursor_codes, named.base, &CursorCodes::base);
  return row != std::end(cursor_codes) ? cursor_key(*row, modifiers) : unnamed;
}

// The numbers of a parameter string "1;5".
std::vector<int> parameters(std::string_view text) {
  std::vector<int> numbers;
  for (;;) {
    const std::string_view part = text.substr(0, text.find(';'));
    int n = omitted;
    if (!part.empty()) {
      const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), n);
      if (error != std::errc{} || end != part.data() + part.size()) n = malformed;
    }
    numbers.push_back(n);
    if (part.size() == text.size()) return numbers;
    text.remove_prefix(part.size() + 1);
  }
}

// Bits of a modifier parameter: 2 Shift, 3 Alt, 5 Ctrl and their sums.
int modifier_bits(int parameter) {
  if (parameter == omitted) return 0;
  return parameter >= 1 ? parameter - 1 : no_code;
}

// The key that a final byte's rule names, with the sequence's parameters.
Key named_key(const FinalRule& rule, const std::vector<int>& numbers) {
  if (numbers.size() > 2) return unnamed;
  const bool by_tilde = rule.names == Names::tilde_number;
  const int parameter = by_tilde ? (numbers.size() == 2 ? numbers[1] : omitted) : numbers.back();
  const int modifiers =
      rule.modifiers == from_parameters ? modifier_bits(parameter) : rule.modifiers;
  switch (rule.names) {
    case Names::character:
      return Key::of_char(byte(rule.key));
    case Names::tilde_number:
      return with_modifiers(named_in(tilde_keys, &TildeKey::number, numbers[0]), modifiers);
    case Names::letter:
      return with_modifiers(named_in(letter_keys, &LetterKey::letter, rule.key), modifiers);
    case Names::nothing:
      break;
  }
  return unnamed;
}

// ESC [ params intermediates final; none for a mouse report.
std::optional<Key> csi_key(std::string_view params, std::string_view intermediates, char final) {
  const FinalRule rule = rule_for(csi_rules, final);
  if (rule.names == Names::nothing) return std::nullopt;
  if (!intermediates.empty() || (!params.empty() && params.front() >= '<')) return unnamed;
  return named_key(rule, parameters(params));
}

// Alt with a letter or digit: the scan code of the key's place on the
// keyboard, rows Q-P, A-L, Z-M and 1-0. Other characters have none.
Key alt_key(char ch) {
  constexpr struct {
    std::string_view keys;
    std::uint8_t first;
  } rows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"1234567890", 120}};
  const char c = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
  for (const auto& [keys, first] : rows)
    if (const std::size_t at = keys.find(c); at != std::string_view::npos)
      return Key::of_scan(static_cast<std::uint8_t>(first + at));
  return unnamed;
}

// ---- UTF-8 ----

// How many of the first `length` bytes of `text` (from 1) are continuation
// bytes in a row.
std::size_t continuations(std::string_view text, std::size_t length) {
  std::size_t n = 1;
  while (n < length && n < text.size() && is_utf8_continuation(text[n])) ++n;
  return n;
}

// An ASCII character or control key.
Key ascii_key(std::uint8_t ch, std::uint8_t erase) {
  if (ch == 0) return Key::of_scan(3);  // Ctrl-@, as the PC keyboard gives it
  if (ch == erase) return Key::of_char(8);
  if (ch == 0x08 || ch == 0x7F) return Key::of_char(127);
  return Key::of_char(ch);
}

// ---- The sequences ----

using Found = std::optional<KeyMatch>;

// The bytes so far are no whole sequence: more may come, or they are one
// without a key.
Found unfinished(std::string_view p, bool final) {
  return final ? Found(KeyMatch{unnamed, p.size()}) : std::nullopt;
}

// How a sequence begins: Esc and a byte, or the C1 control that stands for
// them (80-9F for Esc 40-5F), bare or as a UTF-8 character.
struct Introducer {
  char second;
  std::size_t length;
  bool c1;
};

Introducer introducer(std::string_view p) {
  if (p[0] == esc) return {p[1], 2, false};
  const std::size_t length = byte(p[0]) == 0xC2 ? 2 : 1;
  return {static_cast<char>(byte(p[length - 1]) - 0x40), length, true};
}

// What Esc and a byte (or the C1 control for them) begin.
enum class Opener : std::uint8_t { csi, ss3, string, osc_string, back_tab };

struct OpenerRow {
  char second;
  Opener opener;
};

constexpr OpenerRow openers[] = {
    {'[', Opener::csi},        {'O', Opener::ss3},
    {']', Opener::osc_string}, {'P', Opener::string},  // DCS
    {'X', Opener::string},                             // SOS
    {'^', Opener::string},                             // PM
    {'_', Opener::string},                             // APC
    {'\t', Opener::back_tab},                          // the Linux console's Shift-Tab, and Alt-Tab
};

// The Linux console's F1-F5: ESC [ [ A to E.
Found linux_function_key(std::string_view p, std::size_t at, bool final) {
  if (at == p.size()) return unfinished(p, final);
  return KeyMatch{in_range(p[at], 'A', 'E') ? function_key(p[at] - 'A' + 1, 0) : unnamed, at + 1};
}

// ESC [ M and three bytes from 20 up (button, column and row), each one
// UTF-8 character in the extended form: no key. A control byte ends the
// report early and is read afresh.
Found x10_mouse_report(std::string_view p, std::size_t at, bool final) {
  for (int field = 0; field < 3; ++field) {
    if (at == p.size()) return final ? Found(KeyMatch{std::nullopt, at}) : std::nullopt;
    if (byte(p[at]) < 0x20) return KeyMatch{std::nullopt, at};
    const bool two_bytes = utf8_length(byte(p[at])) == 2;
    if (two_bytes && at + 1 == p.size() && !final) return std::nullopt;
    at += two_bytes && at + 1 < p.size() && is_utf8_continuation(p[at + 1]) ? 2 : 1;
  }
  return KeyMatch{std::nullopt, at};
}

// CSI params intermediates final, from `at`, the byte after the introducer.
Found csi_sequence(std::string_view p, std::size_t at, bool final) {
  if (at < p.size() && p[at] == '[') return linux_function_key(p, at + 1, final);
  if (at < p.size() && p[at] == 'M') return x10_mouse_report(p, at + 1, final);
  std::size_t i = at;
  while (i < p.size() && in_range(p[i], 0x30, 0x3F)) ++i;
  const std::string_view params = p.substr(at, i - at);
  // rxvt ends its Shift variants with "$", which would otherwise begin
  // the intermediates.
  if (i < p.size() && p[i] == '$' && !params.empty())
    return KeyMatch{csi_key(params, {}, '$'), i + 1};
  const std::size_t intermediates = i;
  while (i < p.size() && in_range(p[i], 0x20, 0x2F)) ++i;
  if (i == p.size()) return unfinished(p, final);
  // A byte that cannot be part of the sequence ends it unread.
  if (!in_range(p[i], 0x40, 0x7E)) return KeyMatch{unnamed, i};
  return KeyMatch{csi_key(params, p.substr(intermediates, i - intermediates), p[i]), i + 1};
}

// SS3 with an optional modifier parameter (ESC O 5 P). ESC O alone, or
// before a byte that cannot end it, is Alt-O.
Found ss3_sequence(std::string_view p, const Introducer& in, bool final) {
  std::size_t i = in.length;
  while (i < p.size() && (in_range(p[i], '0', '9') || p[i] == ';')) ++i;
  const Key cut = i == in.length && !in.c1 ? alt_key('O') : unnamed;
  if (i == p.size()) return final ? Found(KeyMatch{cut, i}) : std::nullopt;
  if (!in_range(p[i], 0x40, 0x7E)) return KeyMatch{cut, i};
  const std::string_view params = p.substr(in.length, i - in.length);
  return KeyMatch{named_key(rule_for(ss3_rules, p[i]), parameters(params)), i + 1};
}

// A control string begins. Esc and its letter alone are the Alt key they
// are typed as (Alt-Shift-P sends ESC P) until more follows within the delay.
Found control_string(std::string_view p, const Introducer& in, Opener opener, bool final) {
  if (!in.c1 && p.size() == in.length)
    return final ? Found(KeyMatch{alt_key(in.second), 2}) : std::nullopt;
  return KeyMatch{std::nullopt, in.length,
                  opener == Opener::osc_string ? Opens::osc_string : Opens::string};
}

// Esc and what no sequence begins with: Alt with a character, or an Esc of
// its own when a control key, a stray byte, a C1 control or a second Esc
// follows it; that is then read afresh.
Found alt_or_esc(std::string_view p, bool final) {
  const char second = p[1];
  if (in_range(second, 0x20, 0x7E)) return KeyMatch{alt_key(second), 2};
  const std::size_t length = utf8_length(byte(second));
  if (length <= 1) return KeyMatch{esc_key, 1};
  // Alt with a character beyond ASCII: the whole character, no code.
  const std::size_t whole = continuations(p.substr(1), length);
  if (whole == length) {
    if (begins_sequence(p.substr(1))) return KeyMatch{esc_key, 1};  // a C1 control
    return KeyMatch{unnamed, 1 + length};
  }
  if (1 + whole < p.size() || final) return KeyMatch{esc_key, 1};  // not a character after all
  return std::nullopt;
}

}  // namespace

bool begins_sequence(std::string_view p) {
  if (p.empty()) return false;
  const std::uint8_t lead = byte(p[0]);
  return lead == esc || (lead >= 0x80 && lead <= 0x9F) ||
         (lead == 0xC2 && p.size() > 1 && in_range(p[1], 0x80, 0x9F));
}

std::optional<KeyMatch> match_sequence(std::string_view p, bool final) {
  if (p == "\x1b") return final ? Found(KeyMatch{esc_key, 1}) : std::nullopt;
  const Introducer in = introducer(p);
  const auto* row = std::ranges::find(openers, in.second, &OpenerRow::second);
  if (row == std::end(openers))
    return in.c1 ? KeyMatch{std::nullopt, in.length} : alt_or_esc(p, final);
  switch (row->opener) {
    case Opener::csi:
      return csi_sequence(p, in.length, final);
    case Opener::ss3:
      return ss3_sequence(p, in, final);
    case Opener::back_tab:
      return KeyMatch{shift_tab_key, 2};
    case Opener::string:
    case Opener::osc_string:
      break;
  }
  return control_string(p, in, row->opener, final);
}

std::optional<KeyMatch> match_character(std::string_view p, std::uint8_t erase, bool final) {
  const std::uint8_t lead = byte(p.front());
  if (lead < 0x80) return KeyMatch{ascii_key(lead, erase), 1};
  const std::size_t length = utf8_length(lead);
  if (length == 0) return KeyMatch{DecodedKey::refusal(), 1};
  const std::size_t whole = continuations(p, length);
  if (whole < length) {
    if (whole < p.size() || final) return KeyMatch{DecodedKey::refusal(), whole};
    return std::nullopt;
  }
  std::size_t pos = 0;
  const std::optional<std::uint8_t> cp866 = unicode_to_cp866(decode_utf8(p.substr(0, length), pos));
  return KeyMatch{cp866 ? Key::of_char(*cp866) : DecodedKey::refusal(), length};
}

ControlString::Skipped ControlString::skip(std::string_view bytes, bool final) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == esc) {
      if (i + 1 < bytes.size()) return {bytes[i + 1] == '\\' ? i + 2 : i, true};
      return final ? Skipped{bytes.size(), true} : Skipped{i, false};
    }
    if (ends_with(byte(bytes[i])) || ++length_ == limit) return {i + 1, true};
  }
  return {bytes.size(), final};
}

// Whether `b` ends the string: ST as 9C alone or U+009C, BEL after OSC,
// CAN or SUB, which cancel it as they do in the terminal.
bool ControlString::ends_with(std::uint8_t b) {
  if (continuations_ > 0 && is_utf8_continuation(static_cast<char>(b))) {
    --continuations_;
    return lead_ == 0xC2 && b == st;
  }
  lead_ = b;
  continuations_ = utf8_length(b) > 1 ? utf8_length(b) - 1 : 0;
  return b == st || b == can || b == sub || (b == bel && ends_at_bel_);
}

}  // namespace avto
