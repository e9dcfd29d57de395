#pragma once

#include "storage/register_storage.h"
#include "widgets/console.h"

namespace avto {

// What the storage has to tell, each notice in a window of its own over
// the command's windows: the operator reads it, presses a key, and the
// command goes on.
void show_notices(Console& console, const Notices& notices);

}  // namespace avto
