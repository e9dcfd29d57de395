#pragma once

#include "storage/register_storage.h"
#include "widgets/console.h"

namespace avto {

// How the program goes on after opening the register's storage at start.
enum class RegisterStart {
  load,      // the start-up load follows as usual
  restored,  // the register was restored from the changes left: no start-up load
  quit,      // the operator chose to end the program: nothing was touched
};

// Once, in the main window before the start-up load: the storage is opened
// and what it found is said or asked.
// - each save of an ended run completed from its full copy is said, naming
//   both files, and waits for a key;
// - nothing left: the storage keeps this run's changes;
// - unsaved changes left: the operator restores them (kept unsaved) or
//   discards them;
// - another copy keeps the register's changes: the operator ends the
//   program or goes on without this copy's changes kept.
RegisterStart open_register(Console& console, RegisterStorage& storage);

// Once, in the main window before the main menu: the register as the storage
// holds it at start (avto.dat when it exists), said, with a key wait. A
// malformed file, or one that is there but cannot be read, ends the program
// with its error report.
void load_at_startup(Console& console, RegisterStorage& storage);

}  // namespace avto
