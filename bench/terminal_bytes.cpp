/*
 * Forks so that the child is the program and the parent is the terminal it runs on. The child's
 * screen output reaches the parent through the pseudo-terminal, where it is counted and dropped,
 * while the command's time comes back through a separate pipe. The keys are typed before the fork
 * and wait in the terminal until the child reads them. The parent drains the output first, then
 * reads the time, then reaps the child.
 */
#include "terminal_bytes.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "child_process.h"
#include "platform/terminal_backend.h"

namespace avto::bench {

namespace {

struct PseudoTerminal {
  int master = -1;
  int slave = -1;
};

// Raw from the start, so that the keys typed before the backend takes the
// terminal over are neither echoed nor held for a line end.
PseudoTerminal open_pseudo_terminal() {
  PseudoTerminal pty;
  pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0)
    throw std::runtime_error("no pseudo-terminal");
  pty.slave = ::open(::ptsname(pty.master), O_RDWR | O_NOCTTY);
  if (pty.slave < 0) throw std::runtime_error("cannot open the pseudo-terminal");
  termios modes{};
  ::tcgetattr(pty.slave, &modes);
  ::cfmakeraw(&modes);
  ::tcsetattr(pty.slave, TCSANOW, &modes);
  const winsize size{25, 80, 0, 0};
  ::ioctl(pty.slave, TIOCSWINSZ, &size);
  return pty;
}

// Leaves its parent's session first, since only a session leader without a terminal can take the
// slave as its controlling one.
[[noreturn]] void run_child(const PseudoTerminal& pty, int report,
                            const std::function<void()>& prepare,
                            const std::function<void(Console&)>& command) {
  ::close(pty.master);
  ::setsid();
  ::ioctl(pty.slave, TIOCSCTTY, 0);
  ::dup2(pty.slave, STDIN_FILENO);
  ::dup2(pty.slave, STDOUT_FILENO);
  ::close(pty.slave);
  ::setenv("TERM", "xterm-256color", 1);
  ::setenv("LANG", "C.UTF-8", 1);
  int status = 0;
  try {
    prepare();
    const std::unique_ptr<Terminal> terminal = open_terminal();
    Console console(*terminal);
    // Takes the first key, so that opening the terminal and waiting for input stay outside the
    // timed span.
    console.keyboard.read_char();
    const double start = now_seconds();
    command(console);
    const double seconds = seconds_since(start);
    if (::write(report, &seconds, sizeof seconds) != sizeof seconds) status = 1;
  } catch (...) {
    status = 1;
  }
  std::fflush(stdout);
  // Skips the exit handlers and static destructors inherited from the parent, hence the explicit
  // flush before it.
  _exit(status);
}

std::uint64_t count_until_closed(int master) {
  std::uint64_t bytes = 0;
  char block[65536];
  for (ssize_t n; (n = ::read(master, block, sizeof block)) > 0;)
    bytes += static_cast<std::uint64_t>(n);
  return bytes;
}

}  // namespace

TerminalRun run_on_terminal(const std::function<void()>& prepare,
                            const std::function<void(Console&)>& command) {
  const PseudoTerminal pty = open_pseudo_terminal();
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  const std::string keys = "ax";  // one for the blank screen, one for the command
  if (::write(pty.master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("cannot type on the pseudo-terminal");
  // Text left in a stdio buffer would be copied by the fork, and the child's flush would send it
  // to the terminal and into the count.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot start the terminal's program");
  // Never returns, so the rest is the parent's. With its own slave or write end left open, the
  // reads below could wait forever.
  if (child == 0) run_child(pty, report[1], prepare, command);
  ::close(pty.slave);
  ::close(report[1]);
  TerminalRun run;
  run.bytes = count_until_closed(pty.master);  // EIO once the child is gone
  ::close(pty.master);
  const bool reported = ::read(report[0], &run.command_seconds, sizeof run.command_seconds) ==
                        sizeof run.command_seconds;
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that threw sent no time, so the read came up short.
  if (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the program on the pseudo-terminal failed");
  return run;
}

}  // namespace avto::bench
