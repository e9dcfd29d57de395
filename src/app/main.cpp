#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <variant>

#include "app/command_line.h"
#include "app/program.h"
#include "system/error_log.h"
#include "system/language.h"
#include "terminal/terminal_ncurses.h"
#include "widgets/fatal_report.h"

namespace {

namespace fs = std::filesystem;

// The catalogues of the messages, found from the program itself: the build
// tree keeps them in locale/ beside it; installed, they are where the
// install rules put them, AVTO_INSTALLED_CATALOGUES from its bin/. None
// when the program cannot be found.
std::string catalogue_directory() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path beside = program.parent_path() / "locale";
  if (fs::is_directory(beside, error)) return beside.string();
  return (program.parent_path() / AVTO_INSTALLED_CATALOGUES).lexically_normal().string();
}

// The program in the terminal, to its end; returns the exit status.
int run_in(avto::Terminal& terminal, const std::string& server) {
  avto::Console console(terminal);
  avto::RecordStore store;
  try {
    avto::run_program(console, store, server);
  } catch (const avto::ProgramEnded& end) {
    return end.status;
  } catch (const avto::FatalError& error) {
    avto::show_fatal_report(console, error);
    return 1;
  } catch (const std::bad_alloc&) {
    // The register is gone by now, which gives the report room; the journal
    // keeps the unsaved work.
    avto::show_fatal_report(console, avto::FatalError(avto::ErrorNumber::out_of_memory, "new"));
    return 1;
  }
}

// The program in the terminal it is started in. Exit status: 0 for the
// normal end, 1 after a fatal error, 2 when there is no terminal to run in.
int run_on_terminal(const std::string& server) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "avto: %s\n",
                 avto::translated("standard input and output must be a terminal").c_str());
    return 2;
  }
  std::unique_ptr<avto::Terminal> terminal;
  try {
    terminal = avto::open_terminal();
  } catch (const avto::TerminalUnavailable& failure) {
    std::fprintf(stderr, "avto: %s\n", failure.what());
    return 2;
  }
  int status = 1;
  std::string failure;  // anything else unforeseen
  try {
    status = run_in(*terminal, server);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Standard error shows on the shell's screen only once the terminal is
  // given back.
  terminal.reset();
  for (const std::string& line : avto::take_error_lines())
    std::fprintf(stderr, "%s\n", line.c_str());
  if (!failure.empty()) std::fprintf(stderr, "avto: %s\n", failure.c_str());
  return status;
}

}  // namespace

// A command runs without a terminal; without one the register is on the
// screen, in its file or on the server named (command_line.h).
int main(int argc, char* argv[]) {
  avto::use_users_language(catalogue_directory());
  const avto::CommandLineResult chosen = avto::run_command_line(argc, argv);
  if (const int* status = std::get_if<int>(&chosen)) return *status;
  return run_on_terminal(std::get<avto::ScreenStart>(chosen).server);
}
