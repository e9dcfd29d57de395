#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "keys/key.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"

namespace avto::bench {

// Types a script of keys, each one code or 0 and a scan code, and times the program's
// answers: how long after a key's last code (or after start()) the next
// screen was ready to be shown. Counts the screens presented and the cells
// they changed.
class MeteredTerminal final : public Terminal {
 public:
  explicit MeteredTerminal(const std::vector<std::string>& keys);

  // The clock for the first answer.
  void start();

  void present(const Screen& screen) override;
  std::optional<Key> next_key() override;
  // Each key is typed only when the program asks for one: none is ahead.
  void discard_typed_ahead() override {}
  bool drop_keys_typed_so_far() override { return false; }
  void bell() override {}

  // One per key answered, in order.
  const std::vector<double>& answer_seconds() const { return answers_; }
  int presents() const { return presents_; }
  // Seconds since the last key was typed in full.
  double since_last_key() const;
  long changed_cells() const { return changed_cells_; }

 private:
  std::deque<Key> keys_;
  std::optional<double> asked_at_;
  double last_key_at_ = 0;
  std::vector<double> answers_;
  Screen shown_;
  int presents_ = 0;
  long changed_cells_ = 0;
};

}  // namespace avto::bench
