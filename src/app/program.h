#pragma once

#include "platform/console.h"
#include "records/command_outcome.h"
#include "records/record_store.h"

namespace avto {

// Thrown by end_program; the top level restores the terminal and exits
// with the status.
struct ProgramEnded {
  int status = 0;
};

// The program: the main window, the start-up load, then the main menu until
// the program ends. Never returns; it ends by throwing ProgramEnded.
[[noreturn]] void run_program(Console& console, RecordStore& store);

[[noreturn]] void main_menu_loop(Console& console, RecordStore& store);

// Runs the command of a main-menu index (0 is Esc); returns when the command
// has completed, otherwise ends the program.
void dispatch_command(Console& console, RecordStore& store, int index);

// Ends the program at once: no question, no message, nothing saved.
[[noreturn]] void end_program();

CommandOutcome run_about_command(Console& console);

}  // namespace avto
