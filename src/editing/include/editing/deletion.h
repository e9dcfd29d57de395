#pragma once

#include "command/command_outcome.h"
#include "storage/register_storage.h"
#include "widgets/console.h"

namespace avto {

// Main-menu command 2: the operator chooses a record and it leaves the store
// at once, without a question. Where the storage refuses every change, says
// why and opens nothing.
CommandOutcome run_deletion_command(Console& console, RegisterStorage& storage);

}  // namespace avto
