#pragma once

#include <string>

namespace avto {

// The commands of the command line, which work on files without a terminal.
// Each writes its result or its failure and returns the exit status: 0 done,
// 1 failed. A failure of the program's own kind is its error report's line
// on standard error.

// Reads the database file with the program's loader and tells how many
// records it holds: "FILE: N records". Lines with text after their record
// are told besides, and fail the check: a save would not write them back.
int run_check_command(const std::string& file);

// Writes the register of the database file as CSV to `out`, or to standard
// output when `out` is empty; nothing when the file cannot be loaded. `out`
// is written as a save writes: an old one is replaced only by a whole CSV.
int run_export_command(const std::string& file, const std::string& out);

// Writes the database file from a CSV file, as a save writes it, once every
// row has been read; nothing when a row is bad or the CSV is no regular
// file (a pipe is refused at once, not waited on). An existing file is
// replaced only when `force` is set.
int run_import_command(const std::string& csv, const std::string& file, bool force);

}  // namespace avto
