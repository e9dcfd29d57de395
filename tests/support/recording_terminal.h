#pragma once

#include <functional>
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

  // Whether a row of any screen given held `cp866`, code page 866 text.
  bool has_shown(std::string_view cp866) const;

  std::vector<Screen> screens;
  // Called with each screen as it is given, for what a test notes beside
  // it (the register's state at that moment, say).
  std::function<void(const Screen&)> on_present;
};

}  // namespace avto::test
