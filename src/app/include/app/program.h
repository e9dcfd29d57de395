#pragma once

#include <string>

#include "command/command_outcome.h"
#include "records/record_store.h"
#include "storage/register_storage.h"
#include "widgets/console.h"

namespace avto {

// Thrown by end_program; the top level restores the terminal and exits
// with the status.
struct ProgramEnded {
  int status = 0;
};

// The program: the main window, the register's storage opened (unsaved
// changes left restored, or a second copy warned of), the start-up load,
// then the main menu until the program ends. Never returns; it ends by
// throwing ProgramEnded. The register is kept on the server that
// `server` names (a libpq connection string), or in its file when empty.
[[noreturn]] void run_program(Console& console, RecordStore& store, const std::string& server = {});

[[noreturn]] void main_menu_loop(Console& console, RegisterStorage& storage);

// Runs the command of a main-menu index (0 is Esc); returns when the command
// has completed, otherwise ends the program.
void dispatch_command(Console& console, RegisterStorage& storage, int index);

// Ends the program at once: no question, no message, nothing saved.
[[noreturn]] void end_program();

CommandOutcome run_about_command(Console& console);

}  // namespace avto
