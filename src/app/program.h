#pragma once

#include "platform/console.h"
#include "records/command_outcome.h"
#include "records/record_store.h"
#include "storage/journal.h"
#include "storage/known_files.h"

namespace avto {

// Thrown by end_program; the top level restores the terminal and exits
// with the status.
struct ProgramEnded {
  int status = 0;
};

// What the commands work on: the register, the journal of its unsaved
// changes and the files this run has loaded or saved.
struct Workspace {
  RecordStore& store;
  Journal& journal;
  KnownFiles known{};
};

// The program: the main window, the journal found at start (restored, or a
// second copy warned of), the start-up load, then the main menu until the
// program ends. Never returns; it ends by throwing ProgramEnded.
[[noreturn]] void run_program(Console& console, RecordStore& store);

[[noreturn]] void main_menu_loop(Console& console, Workspace& work);

// Runs the command of a main-menu index (0 is Esc); returns when the command
// has completed, otherwise ends the program.
void dispatch_command(Console& console, Workspace& work, int index);

// Ends the program at once: no question, no message, nothing saved.
[[noreturn]] void end_program();

CommandOutcome run_about_command(Console& console);

}  // namespace avto
