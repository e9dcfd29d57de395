#pragma once

#include "command/command_outcome.h"
#include "storage/register_storage.h"
#include "widgets/console.h"

namespace avto {

// Main-menu command 4: replaces the register by the records of a file the
// operator names or of avto.dat. The register is replaced only after the
// whole file has been read; when there is no such file, it stays as it was.
// A file that is there but cannot be read ends the program with its error
// report, as a malformed one does. Changes not yet saved are given up only
// when the operator says so. Where the storage refuses every change, says
// why and opens nothing.
CommandOutcome run_load_command(Console& console, RegisterStorage& storage);

// Main-menu command 5: writes the register to a file the operator names or
// to avto.dat. A save that fails shows its error in the command's window and
// leaves the register and the old file as they were. A file that changed on
// the disk since this program last loaded or saved it is written over only
// when the operator says so.
CommandOutcome run_save_command(Console& console, RegisterStorage& storage);

}  // namespace avto
