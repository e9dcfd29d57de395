/*
 * Splits the scripted keys into codes and hands them out one at a time; the code that ends a key
 * starts a clock, and the next present() stops it and stores the answer time.
 */
#include "metered_terminal.h"

#include "child_process.h"

namespace avto::bench {

MeteredTerminal::MeteredTerminal(const std::vector<std::string>& keys) {
  for (const std::string& key : keys)
    for (std::size_t i = 0; i < key.size(); ++i)
      codes_.push_back({static_cast<std::uint8_t>(key[i]), i + 1 == key.size()});
}

void MeteredTerminal::start() {
  asked_at_ = now_seconds();
}

void MeteredTerminal::present(const Screen& screen) {
  if (asked_at_) answers_.push_back(seconds_since(*asked_at_));
  // Further screens for the same key add no answer, until start() or the next finished key sets
  // the clock again.
  asked_at_.reset();
  ++presents_;
  for (int row = 0; row < screen_rows; ++row)
    for (int col = 0; col < screen_cols; ++col)
      if (screen.at(row, col) != shown_.at(row, col)) ++changed_cells_;
  shown_ = screen;
}

std::optional<std::uint8_t> MeteredTerminal::next_key() {
  if (codes_.empty()) return std::nullopt;
  const Code next = codes_.front();
  codes_.pop_front();
  if (next.ends_key) asked_at_ = last_key_at_ = now_seconds();
  return next.code;
}

double MeteredTerminal::since_last_key() const {
  return seconds_since(last_key_at_);
}

}  // namespace avto::bench
