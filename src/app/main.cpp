#include <unistd.h>

#include <cstdio>
#include <exception>

#include "app/program.h"
#include "platform/fatal_report.h"
#include "platform/terminal_backend.h"

// Exit status: 0 for the normal end, 1 after a fatal error, 2 when there is
// no terminal to run in.
int main() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("avto: standard input and output must be a terminal\n", stderr);
    return 2;
  }
  std::unique_ptr<avto::Terminal> terminal;
  try {
    terminal = avto::open_terminal();
  } catch (const avto::TerminalUnavailable& failure) {
    std::fprintf(stderr, "avto: %s\n", failure.what());
    return 2;
  }
  avto::Console console(*terminal);
  avto::RecordStore store;
  try {
    avto::run_program(console, store);
  } catch (const avto::ProgramEnded& end) {
    return end.status;
  } catch (const avto::FatalError& error) {
    avto::show_fatal_report(console, error);
    return 1;
  } catch (const std::exception& error) {
    // Out of memory and the like: the terminal is given back before the word.
    terminal.reset();
    std::fprintf(stderr, "avto: %s\n", error.what());
    return 1;
  }
}
