#pragma once

#include "storage/register_storage.h"
#include "widgets/console.h"

namespace avto {

// What the storage has to tell, each notice in a window of its own over
// the command's windows: the operator reads it, presses a key, and the
// command goes on. The operator did not ask for it: the keys typed before
// a window appeared are dropped, with the bell, never taken as its key.
void show_notices(Console& console, const Notices& notices);

// Before a command that changes the register opens anything: why changes
// are refused, in a window, when they are; true then, and the command ends.
bool changes_refused(Console& console, const RegisterStorage& storage);

}  // namespace avto
