#pragma once

namespace avto {

// The program started with arguments: a command that works on files without
// a terminal, --help or --version. Returns the exit status: 0 done, 1 the
// command failed, 2 a usage error.
int run_command_line(int argc, const char* const argv[]);

}  // namespace avto
