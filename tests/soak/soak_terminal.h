#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/scripted_terminal.h"
#include "terminal/screen.h"

namespace avto::soak {

// Thrown from a key read when the program goes on reading long after the
// keyboard said there is no more input: it would never end.
struct ReadsPastTheEnd {};

// The scripted keyboard of one run of the program, telling the soak each
// time the program waits for a key, and keeping every key it read.
class SoakTerminal : public test::ScriptedTerminal {
 public:
  static constexpr int reads_past_the_end = 1000;

  // Called with the screen before each wait; last_presented is still the
  // screen of the wait before.
  std::function<void(const Screen&)> on_present;

  void present(const Screen& screen) override;
  std::optional<Key> next_key() override;

  // Keys read before the rest of the script: the soak's answer to a
  // question it sees on the screen.
  void answer(std::string_view keys);
  std::size_t answered() const { return answered_; }

  // The codes of every key read, in order; typed each followed by a pause,
  // they repeat the run.
  const std::string& keys_read() const { return read_; }

 private:
  std::deque<int> answers_;
  std::size_t answered_ = 0;
  std::string read_;
  int reads_after_end_ = 0;
};

}  // namespace avto::soak
