#pragma once

namespace avto {

// The program started with arguments: a command that works on files, or on
// the register of a PostgreSQL server, without a terminal, --help or
// --version. Returns the exit status: 0 done, 1 the command failed, 2 a
// usage error.
int run_command_line(int argc, const char* const argv[]);

// Whether the command line decides what the program does: there are
// arguments, or AVTO_DATABASE names a server, which the register on the
// screen does not use, so that it is refused rather than passed over.
bool wants_command_line(int argc);

}  // namespace avto
