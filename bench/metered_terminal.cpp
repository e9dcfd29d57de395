/*
 * Plays scripted keys to the program and times its answers: start or next_key sets the clock, and
 * the next present stops it.
 */
#include "metered_terminal.h"

#include "child_process.h"

namespace avto::bench {

MeteredTerminal::MeteredTerminal(const std::vector<std::string>& keys) {
  // A two-byte string led by 0 becomes a scan code; of the others only the first byte is used.
  for (const std::string& key : keys)
    keys_.push_back(key.size() == 2 && key[0] == 0
                        ? Key::of_scan(static_cast<std::uint8_t>(key[1]))
                        : Key::of_char(static_cast<std::uint8_t>(key[0])));
}

void MeteredTerminal::start() {
  asked_at_ = now_seconds();
}

void MeteredTerminal::present(const Screen& screen) {
  if (asked_at_) answers_.push_back(seconds_since(*asked_at_));
  // Cleared so that further screens before the next key add no answer.
  asked_at_.reset();
  ++presents_;
  for (int row = 0; row < screen_rows; ++row)
    for (int col = 0; col < screen_cols; ++col)
      if (screen.at(row, col) != shown_.at(row, col)) ++changed_cells_;
  shown_ = screen;
}

std::optional<Key> MeteredTerminal::next_key() {
  if (keys_.empty()) return std::nullopt;
  const Key next = keys_.front();
  keys_.pop_front();
  // present clears only asked_at_, so since_last_key can still measure after the answer.
  asked_at_ = last_key_at_ = now_seconds();
  return next;
}

double MeteredTerminal::since_last_key() const {
  return seconds_since(last_key_at_);
}

}  // namespace avto::bench
