#pragma once

#include <string>
#include <variant>

namespace avto {

// No command: the register on the terminal's screen, kept on the server
// that `server` names (a libpq connection string), or in its file when
// it is empty.
struct ScreenStart {
  std::string server;
};

// The exit status of a command (0 done, 1 the command failed, 2 a usage
// error), or the register on the screen to start.
using CommandLineResult = std::variant<int, ScreenStart>;

// The program's arguments, and AVTO_DATABASE: a command that works on files,
// or on the register of a PostgreSQL server, without a terminal, --help or
// --version, run to its end; or what the screen is to start on. Once read,
// a password given in --database is overwritten in `argv`, which the
// process list shows.
CommandLineResult run_command_line(int argc, char* argv[]);

}  // namespace avto
