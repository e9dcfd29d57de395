#pragma once

#include "system/fatal_error.h"
#include "widgets/console.h"

namespace avto {

// Writes the error report over the screen, whatever windows are open: its
// number and message, where it arose and why, "Press the SPACE bar"; then
// waits for one key typed after it appeared. The report's line for standard
// error is noted too.
void show_fatal_report(Console& console, const FatalError& error);

}  // namespace avto
