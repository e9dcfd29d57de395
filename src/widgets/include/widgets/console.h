#pragma once

#include "terminal/keyboard.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"
#include "widgets/line_editor.h"
#include "widgets/window_stack.h"

namespace avto {

// The text screen with its windows, the keyboard and line input, over one
// terminal: everything the program shows and reads goes through here.
struct Console {
  explicit Console(Terminal& terminal)
      : windows(screen), keyboard(terminal, screen), lines(windows, keyboard) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Screen screen;
  WindowStack windows;
  Keyboard keyboard;
  LineEditor lines;
};

}  // namespace avto
