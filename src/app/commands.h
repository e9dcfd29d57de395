#pragma once

#include <string>

namespace avto {

// The commands of the command line, which work on files without a terminal.
// Each writes its result or its failure and returns the exit status: 0 done,
// 1 failed. A failure of the program's own kind is its error report's line
// on standard error.

// Reads the database file with the program's loader and tells how many
// records it holds: "FILE: N records".
int run_check_command(const std::string& file);

// Writes the register of the database file as CSV to `out`, or to standard
// output when `out` is empty; nothing when the file cannot be loaded.
int run_export_command(const std::string& file, const std::string& out);

// Writes the database file from a CSV file, as a save writes it, once every
// row has been read; nothing when a row is bad. An existing file is
// replaced only when `force` is set.
int run_import_command(const std::string& csv, const std::string& file, bool force);

}  // namespace avto
