#pragma once

#include "platform/console.h"
#include "records/command_outcome.h"
#include "records/record_store.h"
#include "storage/journal.h"
#include "storage/known_files.h"

namespace avto {

// The three take the files this run has loaded or saved, and note there
// each file they load or save.

// Once, in the main window before the main menu: loads avto.dat when it
// exists, says whether it did and waits for a key. A malformed file, or one
// that is there but cannot be read, ends the program with its error report.
void load_at_startup(Console& console, RecordStore& store, Journal& journal, KnownFiles& known);

// Main-menu command 4: replaces the register by the records of a file the
// operator names or of avto.dat. The register is replaced only after the
// whole file has been read; when there is no such file, it stays as it was.
// A file that is there but cannot be read ends the program with its error
// report, as a malformed one does. Changes not yet saved are given up only
// when the operator says so.
CommandOutcome run_load_command(Console& console, RecordStore& store, Journal& journal,
                                KnownFiles& known);

// Main-menu command 5: writes the register to a file the operator names or
// to avto.dat. A save that fails shows its error in the command's window and
// leaves the register and the old file as they were. A file that changed on
// the disk since this program last loaded or saved it is written over only
// when the operator says so; the journal's file, under any name, never.
// Every completed load and save starts the journal afresh with the file as
// its base.
CommandOutcome run_save_command(Console& console, const RecordStore& store, Journal& journal,
                                KnownFiles& known);

}  // namespace avto
