/*
 * Plays a queue of key codes and pause marks to the program as if typed. type() and pause() fill
 * the queue, next_key() takes keys from its front, and dropping typed-ahead keys empties it up to
 * the next mark.
 */
#include "support/scripted_terminal.h"

#include <algorithm>

#include "system/cp866.h"

namespace avto::test {

ScriptedTerminal& ScriptedTerminal::type(std::string_view keys) {
  // Through an unsigned byte, because where char is signed the byte 0xFF would become -1, the
  // pause mark.
  for (char c : keys) script_.push_back(static_cast<std::uint8_t>(c));
  return *this;
}

ScriptedTerminal& ScriptedTerminal::pause() {
  script_.push_back(pause_mark);
  return *this;
}

void ScriptedTerminal::present(const Screen& screen) {
  ++presents;
  last_presented = screen;
}

std::optional<Key> ScriptedTerminal::next_key() {
  return take_key(script_);
}

std::optional<Key> ScriptedTerminal::take_key(std::deque<int>& codes) {
  const auto take_code = [&codes]() -> std::optional<std::uint8_t> {
    while (!codes.empty() && codes.front() == pause_mark) codes.pop_front();
    if (codes.empty()) return std::nullopt;
    const int code = codes.front();
    codes.pop_front();
    return static_cast<std::uint8_t>(code);
  };
  const std::optional<std::uint8_t> code = take_code();
  if (!code) return std::nullopt;
  if (*code != 0) return Key::of_char(*code);
  // A 0 announces an extended key, whose scan code follows. A script that ends between the two
  // gives no key, and the 0 is already used up.
  const std::optional<std::uint8_t> scan = take_code();
  if (!scan) return std::nullopt;
  return Key::of_scan(*scan);
}

void ScriptedTerminal::discard_typed_ahead() {
  drop_keys_typed_so_far();
}

bool ScriptedTerminal::drop_keys_typed_so_far() {
  bool dropped = false;
  // The mark stays in front, so a second call drops nothing until next_key() has passed it.
  for (; !script_.empty() && script_.front() != pause_mark; dropped = true) script_.pop_front();
  return dropped;
}

std::size_t ScriptedTerminal::keys_left() const {
  // Counts codes, not keys: an extended key left in the script counts as two.
  return static_cast<std::size_t>(
      std::ranges::count_if(script_, [](int k) { return k != pause_mark; }));
}

namespace key {
std::string ext(std::uint8_t scan) {
  // Built by length, since a literal "\0" would convert to an empty string.
  return std::string(1, '\0') + static_cast<char>(scan);
}
std::string of(const Key& key) {
  return key.scan() ? ext(*key.scan()) : std::string(1, static_cast<char>(key.code()));
}
const std::string up = ext(scan::up), down = ext(scan::down), left = ext(scan::left),
                  right = ext(scan::right), home = ext(scan::home), end = ext(scan::end),
                  pgup = ext(scan::pgup), pgdn = ext(scan::pgdn), ins = ext(scan::ins),
                  del = ext(scan::del), f8 = ext(scan::f8), f10 = ext(scan::f10),
                  ctrl_left = ext(scan::ctrl_left), ctrl_right = ext(scan::ctrl_right),
                  shift_tab = ext(scan::shift_tab);
}  // namespace key

std::string cp(std::string_view utf8) {
  return utf8_to_cp866(utf8);
}

std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

}  // namespace avto::test
