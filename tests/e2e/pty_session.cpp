/*
 * Runs a program on the far side of a pseudo-terminal and feeds what it writes to a libvterm
 * emulator, whose cells and cursor the checks then read. Output moves in pump() alone, so the
 * screen, output_ and the flags stand still until one of the waits calls it. In the other
 * direction, typed text, encoded keys and the emulator's answers all leave through write_bytes().
 * closed_ stops the reading, and status_, set once the child is reaped, tells later calls that
 * pid_ is no longer ours to wait for or kill.
 */
#include "e2e/pty_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace avto::e2e {

// ---- helpers ----

std::string utf8(char32_t ch) {
  std::string s;
  if (ch < 0x80) {
    s += static_cast<char>(ch);
  } else if (ch < 0x800) {
    s += static_cast<char>(0xC0 | (ch >> 6));
    s += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    // For example U+2500, the line character "─": 0x2500 >> 12 is 2, giving E2; the middle six
    // bits are 0x14, giving 94; the low six are 0, giving 80.
    s += static_cast<char>(0xE0 | (ch >> 12));
    s += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (ch >> 18));
    s += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return s;
}

// Looks at the state as last read, so call it after wait_exit(), which also takes in the program's
// closing sequences.
void expect_terminal_restored(const PtySession& session, std::string_view first_row) {
  EXPECT_FALSE(session.alt_screen()) << session.screen_text();
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_EQ(session.row_text(0), first_row) << session.screen_text();
  const termios modes = session.modes();
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_TRUE(modes.c_lflag & ISIG);
}

std::string describe(const ExitStatus& status) {
  if (status.exited) return "exit status " + std::to_string(status.code);
  return "killed by signal " + std::to_string(status.signal);
}

namespace {

using Clock = std::chrono::steady_clock;

// The program's environment: ours, less what would override the terminal's
// size, type or locale, plus the options' variables.
std::vector<std::string> child_environment(const SessionOptions& options) {
  const auto overridden = [](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    return name == "LINES" || name == "COLUMNS" || name == "TERM" || name == "LANG" ||
           name.starts_with("LC_") || name == "LANGUAGE" || name == "ESCDELAY";
  };
  // Order matters: the loop below lets a later entry replace an earlier one of the same name, so
  // the options can override TERM and LANG.
  std::vector<std::pair<std::string, std::string>> vars = {{"TERM", options.term},
                                                           {"LANG", "C.UTF-8"}};
  vars.insert(vars.end(), options.env.begin(), options.env.end());
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    // An inherited variable goes even if the options give it an empty value, which is how a test
    // unsets one.
    const bool replaced = std::ranges::any_of(vars, [&](const auto& v) { return v.first == name; });
    if (!overridden(entry) && !replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : vars) {
    // The "=" in the prefix keeps LANG from also erasing LANGUAGE.
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name + "="); });
    if (!value.empty()) env.push_back(name + "=" + value);
  }
  return env;
}

// The pointers borrow the strings' own buffers, so the vector must outlive them unchanged.
// execve() needs the null at the end.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// The session leader of SessionOptions::under_a_shell: the program in a
// child, the hang-up's SIGHUP ignored here, the child's status passed on.
[[noreturn]] void run_as_a_job(std::vector<char*>& argv, std::vector<char*>& env) {
  const pid_t job = fork();
  if (job == 0) {
    execve(argv[0], argv.data(), env.data());
    _exit(127);
  }
  // Ignored only after the fork: an ignored signal stays ignored through execve(), and the job
  // would otherwise inherit that.
  std::signal(SIGHUP, SIG_IGN);
  int st = 0;
  while (waitpid(job, &st, 0) < 0 && errno == EINTR) {
  }
  // Dies by the job's own signal, so that wait_exit() reports a killed program and not an exit
  // status. The default action comes back first, since SIGHUP is ignored here by now.
  if (WIFSIGNALED(st)) {
    std::signal(WTERMSIG(st), SIG_DFL);
    std::raise(WTERMSIG(st));
  }
  _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 127);
}

int colour_index(const VTermColor& c, bool foreground) {
  // The default mark is a flag beside the colour's kind, so it is tested before the kind; a
  // default colour would otherwise come out as an index or as -2.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;
}

}  // namespace

// ---- PtySession ----

PtySession::PtySession(const std::string& program, std::vector<std::string> args,
                       SessionOptions options)
    : rows_(options.rows), cols_(options.cols) {
  if (options.directory.empty()) {
    own_directory_.emplace("avto-e2e");
    directory_ = own_directory_->path();
  } else {
    directory_ = options.directory;
  }

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtySession::on_output, this);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointer to this table and does not copy it, hence a member and not a local.
  callbacks_.settermprop = &PtySession::on_termprop;
  callbacks_.bell = &PtySession::on_bell;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  // Without this libvterm has no second buffer, and the normal screen could not come back when the
  // program leaves the alternate one.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // Goes straight into the emulator, so output() does not contain it. The default "$ " is what
  // row_text(0) later gives as "$".
  vterm_input_write(vt_, options.before.data(), options.before.size());

  // All that the child needs is built before the fork, leaving it little more than chdir() and
  // execve().
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = child_environment(options);
  std::vector<char*> argv_p = pointers(argv);
  std::vector<char*> env_p = pointers(env);
  const std::string dir = directory_.string();

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  // The child becomes a session leader with the pseudo-terminal as its controlling terminal and
  // standard streams. The size is set from the start, so its first query already sees it.
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty: " + std::string(std::strerror(errno)));
  if (pid_ == 0) {
    // _exit() skips the exit handlers and the stdio buffers copied from the test process. A failed
    // start shows as exit status 127.
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (options.under_a_shell) run_as_a_job(argv_p, env_p);
    execve(argv_p[0], argv_p.data(), env_p.data());
    _exit(127);
  }
  // A program started by a later session must not inherit this descriptor: the terminal would stay
  // open after hang_up().
  fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtySession::~PtySession() {
  // With no status the child is still unreaped, so pid_ cannot have passed to another process. The
  // wait after the kill leaves no zombie.
  if (!status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vt_);
}

void PtySession::write_bytes(std::string_view bytes) {
  // Recorded before writing, so sent() also holds bytes that a closed terminal never took.
  sent_.append(bytes);
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the program has gone; what it missed shows in the test's checks
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtySession::press(VTermKey key, VTermModifier mod) {
  // The emulator hands the encoded key to on_output(), which writes it. The encoding follows the
  // modes in the output read so far.
  vterm_keyboard_key(vt_, key, mod);
}

void PtySession::press_function(int n, VTermModifier mod) {
  vterm_keyboard_key(vt_, static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)), mod);
}

void PtySession::on_output(const char* bytes, std::size_t length, void* self) {
  static_cast<PtySession*>(self)->write_bytes(std::string_view(bytes, length));
}

int PtySession::on_termprop(VTermProp prop, VTermValue* value, void* self) {
  auto* s = static_cast<PtySession*>(self);
  if (prop == VTERM_PROP_CURSORVISIBLE) s->cursor_visible_ = value->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) s->alt_screen_ = value->boolean != 0;
  return 1;
}

int PtySession::on_bell(void* self) {
  ++static_cast<PtySession*>(self)->bells_;
  return 1;
}

void PtySession::pump(std::chrono::milliseconds wait) {
  int timeout = static_cast<int>(wait.count());
  while (!closed_) {
    pollfd p{master_, POLLIN, 0};
    // Only the first poll waits for the caller's time; later rounds use 0 and just drain.
    const int ready = poll(&p, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    char buf[65536];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      closed_ = true;  // EIO: every descriptor of the program's side is closed
      return;
    }
    output_.append(buf, static_cast<std::size_t>(n));
    // May call on_output() from within: the program's queries are answered here, while its output
    // is being read.
    vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
    timeout = 0;  // take what is already there, then let the caller look
  }
}

bool PtySession::wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Takes in what has already arrived, so the first check does not judge a stale screen.
  pump(0ms);
  while (!done()) {
    // Checked after done(), so a condition met by the program's last output still counts.
    if (closed_) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) return false;
    // Short slices make done() run again at least about every 100 ms: with 250 ms left and a
    // silent program, after 100, 200 and 250.
    pump(std::min(left, 100ms));
  }
  return true;
}

bool PtySession::wait_for_text(int row, std::string_view utf8, std::chrono::milliseconds timeout) {
  return wait_for([&] { return text(row, 0, cols_).find(utf8) != std::string::npos; }, timeout);
}

bool PtySession::wait_for_text(int row, int col, std::string_view utf8,
                               std::chrono::milliseconds timeout) {
  return wait_for([&] { return text(row, col, cols_ - col).starts_with(utf8); }, timeout);
}

std::optional<ExitStatus> PtySession::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // A status already collected is returned again, as a reaped child cannot be waited for twice.
  while (!status_) {
    int st = 0;
    // Does not block, because the terminal must be read meanwhile: a program with much to write
    // would stall on a full buffer and never end.
    const pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ =
          WIFEXITED(st) ? ExitStatus{true, WEXITSTATUS(st), 0} : ExitStatus{false, 0, WTERMSIG(st)};
      break;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    // Once the terminal is closed there is nothing to wait on but the process.
    if (closed_)
      poll(nullptr, 0, 10);
    else
      pump(50ms);
  }
  // The program is gone: what it wrote last is still in the terminal.
  while (!closed_ && Clock::now() < deadline) pump(100ms);
  // If another process still holds the terminal open, the reading above stops at the deadline and
  // the status is returned all the same.
  return status_;
}

bool PtySession::wait_unreaped(int state, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // Cleared on each round: with WNOHANG, waitid() also returns 0 when nothing has happened, and
    // only si_pid tells the two apart.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, state | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_)
      return true;
    if (closed_)
      poll(nullptr, 0, 10);
    else
      pump(50ms);
  }
  return false;
}

TermCell PtySession::cell(int row, int col) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
  return TermCell{c.chars[0], colour_index(c.fg, true), colour_index(c.bg, false),
                  c.attrs.bold != 0, c.attrs.blink != 0};
}

std::string PtySession::text(int row, int col, int length) const {
  std::string s;
  // Counts cells, not bytes, and stops at the right edge: "Волга " is 6 cells but 11 bytes.
  for (int c = col; c < std::min(col + length, cols_); ++c) {
    const char32_t ch = cell(row, c).ch;
    s += ch == 0 ? std::string(" ") : utf8(ch);
  }
  return s;
}

std::string PtySession::row_text(int row) const {
  std::string s = text(row, 0, cols_);
  // On a blank row the search gives npos, and npos + 1 is 0, so the whole row is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string PtySession::screen_text() const {
  std::ostringstream out;
  out << "screen " << rows_ << "x" << cols_ << ", cursor " << cursor().row << "," << cursor().col
      << (cursor_visible_ ? "" : " (hidden)") << (alt_screen_ ? ", alternate screen" : "") << "\n";
  for (int r = 0; r < rows_; ++r) out << (r < 10 ? " " : "") << r << "|" << row_text(r) << "\n";
  return out.str();
}

VTermPos PtySession::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos;
}

void PtySession::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The emulator changes first, so that what the program redraws on SIGWINCH lands in a grid of
  // the new size.
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &ws);
}

void PtySession::send_signal(int sig) {
  kill(pid_, sig);
}

void PtySession::hang_up() {
  close(master_);
  // Keeps the destructor from closing the descriptor again; closed_ makes the waits watch the
  // process alone.
  master_ = -1;
  closed_ = true;
}

termios PtySession::modes() const {
  // Stays all zero if the call fails, as after hang_up(), and then every mode reads as off.
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

}  // namespace avto::e2e
