#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace avto {

// The commands of the command line, which work on files, or on the register
// on a PostgreSQL server, without a terminal. Each writes its result or its
// failure and returns the exit status: 0 done, 1 failed. A failure of the
// program's own kind is its error report's line on standard error; one of
// the server's is "avto: database server: " and the reason, which never
// holds a password.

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

// The same on the register of the server that `conninfo` names (a libpq
// connection string or URI; libpq's environment fills in the rest).

// "database NAME on HOST port PORT: N records"; rows that a start would
// leave out, for a NULL or a text code page 866 cannot hold, fail it, named
// by their keys, and so they do an export.
int run_server_check_command(const std::string& conninfo);

// The CSV of one snapshot of the register: the bytes an export of a file
// with the same records writes.
int run_server_export_command(const std::string& conninfo, const std::string& out);

// Fills the empty register from a CSV file once every row has been read, in
// one transaction; nothing when a row is bad. A register that holds records
// is replaced only when `force` is set.
int run_server_import_command(const std::string& csv, const std::string& conninfo, bool force);

// Every change of the server's register, or only those of the records that
// had or got `number`, oldest first, one line each: when, which role, from
// which address and program, and what became of which record.
int run_server_history_command(const std::string& conninfo, std::optional<std::int16_t> number);

// A register in a file keeps no history: says so, status 1.
int run_history_command(const std::string& file);

// Prints the SQL that makes the register's tables, for an administrator to
// run where the operators' role may not create them. Connects to nothing.
int run_schema_command();

}  // namespace avto
