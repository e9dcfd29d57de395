#pragma once

#include "command/command_outcome.h"
#include "storage/register_storage.h"
#include "widgets/console.h"

namespace avto {

// Main-menu command 1: the operator chooses a record and edits its nine
// fields other than the number in a pre-filled form; the corrected record
// replaces the old one at the end of the store. A form given up is offered
// again for the next record that holds the chosen value. Where the storage
// refuses every change, says why and opens nothing.
CommandOutcome run_correction_command(Console& console, RegisterStorage& storage);

}  // namespace avto
