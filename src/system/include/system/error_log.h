#pragma once

#include <string>
#include <vector>

#include "system/fatal_error.h"

namespace avto {

// Standard error cannot be read while the terminal shows the program's
// screen, so each error report shown notes a line for it here, and main
// writes the lines once it has given the terminal back.

// The line of a report, in UTF-8 and in the user's language:
//   avto: error NNNN: message: file, line N: reason
// without the file, the line or the reason when the error has none. File
// names are the file system's, typed or given on the command line alike.
std::string error_report_line(const FatalError& error);

// Notes the line of a report.
void note_error_report(const FatalError& error);

// The lines noted so far, oldest first, without line ends; they are then no
// longer kept.
std::vector<std::string> take_error_lines();

}  // namespace avto
