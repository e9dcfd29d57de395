/*
 * Keeps a copy of each screen and calls the test's hooks around the base class's work: on_present
 * once the screen is stored, before_key before a key leaves the script.
 */
#include "support/recording_terminal.h"

#include <algorithm>
#include <string>

namespace avto::test {

void RecordingTerminal::present(const Screen& screen) {
  ScriptedTerminal::present(screen);
  screens.push_back(screen);
  if (on_present) on_present(screen);
}

std::optional<Key> RecordingTerminal::next_key() {
  if (before_key) before_key();
  return ScriptedTerminal::next_key();
}

bool RecordingTerminal::has_shown(std::string_view cp866) const {
  // Each row is searched alone, so text running over two rows is not found.
  return std::ranges::any_of(screens, [&](const Screen& screen) {
    for (int row = 0; row < screen_rows; ++row)
      if (screen.row_text(row).find(cp866) != std::string::npos) return true;
    return false;
  });
}

}  // namespace avto::test
