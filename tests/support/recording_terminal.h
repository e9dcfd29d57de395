#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "support/scripted_terminal.h"
#include "terminal/screen.h"

namespace avto::test {

// A keyboard script that keeps every screen it is given, in turn. What the
// backend sends to a terminal depends on these alone, and on the bells: it
// sends a screen's changes from the one before, only when the program waits
// for a key.
class RecordingTerminal : public ScriptedTerminal {
 public:
  void present(const Screen& screen) override;
  std::optional<Key> next_key() override;

  // Whether a row of any screen given held `cp866`, code page 866 text.
  bool has_shown(std::string_view cp866) const;

  std::vector<Screen> screens;
  // For what a test does beside the program: called with each screen as it
  // is given (to note the register's state then, say), and each time a key
  // is asked for, before it is taken (to change a file meanwhile).
  std::function<void(const Screen&)> on_present;
  std::function<void()> before_key;
};

}  // namespace avto::test
