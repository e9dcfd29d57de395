#pragma once

#include "support/recording_terminal.h"
#include "widgets/console.h"
#include "widgets/window_stack.h"

namespace avto::test {

// A console over a keyboard script, as the headless tests drive what runs
// on it, with the screens it showed kept. It opens the main window first,
// as the program does before any command: full screen, window 1, grey on
// black in a frame of grey on blue. Header-only: it serves the tests that
// link the widgets layer or above.
struct ScriptedConsole {
  enum class Start { main_window, blank };

  explicit ScriptedConsole(Start start = Start::main_window) {
    if (start == Start::main_window)
      console.windows.open_window({1, 7, 23, " main ", 0, 0, 25, 80});
  }

  RecordingTerminal terminal;
  Console console{terminal};
};

}  // namespace avto::test
