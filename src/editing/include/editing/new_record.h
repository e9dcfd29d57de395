#pragma once

#include "command/command_outcome.h"
#include "storage/register_storage.h"
#include "widgets/console.h"

namespace avto {

// Main-menu command 6: shows the number the new record gets, asks for its
// nine other fields and appends it. Gives up, appending nothing and leaving
// the form on the screen, on Esc or a line that is not a whole number.
// Where the storage refuses every change, says why and opens nothing.
CommandOutcome run_new_record_command(Console& console, RegisterStorage& storage);

}  // namespace avto
