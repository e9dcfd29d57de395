#pragma once

#include "command/command_outcome.h"
#include "records/record_store.h"
#include "widgets/console.h"

namespace avto {

// Main-menu command 3: the passport table of every record in a full-screen
// window, then one key. Always completes; only the first code of an extended
// key is taken, its scan code stays for the next read.
CommandOutcome run_browse_command(Console& console, const RecordStore& store);

}  // namespace avto
