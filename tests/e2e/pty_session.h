#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/files.h"

namespace avto::e2e {

using namespace std::chrono_literals;

// Generous: the machine may be loaded and the programs run under sanitizers.
inline constexpr std::chrono::milliseconds default_timeout = 20s;

// One cell as the terminal emulator shows it.
struct TermCell {
  char32_t ch = 0;  // 0 for a cell never written or erased
  int fg = -1;      // palette index; -1 the emulator's default colour, -2 a direct (RGB) colour
  int bg = -1;
  bool bold = false;
  bool blink = false;
};

struct ExitStatus {
  bool exited = false;  // ended by exit(): `code` holds the status
  int code = 0;
  int signal = 0;  // killed by this signal
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

std::string describe(const ExitStatus& status);
inline void PrintTo(const ExitStatus& status, std::ostream* out) {
  *out << describe(status);
}

struct SessionOptions {
  std::string term = "xterm-256color";
  int rows = 25;
  int cols = 80;
  // Set in the program's environment after TERM and LANG=C.UTF-8; an empty
  // value removes the variable.
  std::vector<std::pair<std::string, std::string>> env{};
  // The working directory; a fresh temporary one when empty.
  std::filesystem::path directory{};
  // Shown on the emulator's normal screen before the program starts, as a
  // shell would have left it.
  std::string before = "$ ";
  // The program runs as a shell's job does: the terminal's session is led by
  // a parent that lets the hang-up pass (as a shell in tmux may), so that
  // closing the terminal sends the program no signal and only its reads
  // tell. The parent ends with the program's status; send_signal() reaches
  // the parent, not the program.
  bool under_a_shell = false;
};

// A program in a pseudo-terminal, its output read by a libvterm emulator
// that also answers the program's queries (cursor position, attributes).
// Nothing here sleeps to synchronise: waits poll the terminal until a
// condition holds or a time-out passes.
class PtySession {
 public:
  explicit PtySession(const std::string& program, std::vector<std::string> args = {},
                      SessionOptions options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Keys, as a terminal sends them. A key sent at once after a lone Esc
  // makes an Alt combination with it: wait for the Esc's effect first.
  void write_bytes(std::string_view bytes);
  void type(std::string_view utf8) { write_bytes(utf8); }
  // A named key encoded by the emulator, honouring the cursor-key and
  // keypad modes the program has set.
  void press(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  void press_function(int n, VTermModifier mod = VTERM_MOD_NONE);

  // Reads the program's output until `done` holds; false after the
  // time-out, or once the program has closed the terminal without it.
  // The output of one screen update may arrive in pieces; ncurses sends the
  // rows top to bottom, so wait for the lowest change of a screen.
  bool wait_for(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = default_timeout);
  // Until the row contains the text / holds it from `col` on.
  bool wait_for_text(int row, std::string_view utf8,
                     std::chrono::milliseconds timeout = default_timeout);
  bool wait_for_text(int row, int col, std::string_view utf8,
                     std::chrono::milliseconds timeout = default_timeout);
  // Until the program has ended, reading all it wrote; no value after the time-out.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = default_timeout);
  // Until the program has stopped (`WSTOPPED`) or ended (`WEXITED`), without
  // reaping it: an ended process keeps its id, as for a parent that has not
  // waited yet. False after the time-out.
  bool wait_unreaped(int state, std::chrono::milliseconds timeout = default_timeout);

  TermCell cell(int row, int col) const;
  // Cells [col, col + length) as UTF-8, erased cells as spaces.
  std::string text(int row, int col, int length) const;
  // A whole row as UTF-8, trailing blanks removed.
  std::string row_text(int row) const;
  // Every row and the cursor, for failure messages.
  std::string screen_text() const;
  VTermPos cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  bool alt_screen() const { return alt_screen_; }
  int bells() const { return bells_; }
  // Every byte the program has written so far.
  const std::string& output() const { return output_; }
  // Every byte sent to the program: keys and the emulator's answers.
  const std::string& sent() const { return sent_; }

  // The terminal's new size: the emulator's and the pseudo-terminal's, which
  // sends the program SIGWINCH.
  void resize(int rows, int cols);
  void send_signal(int sig);
  // Closes the terminal, as when its window is closed.
  void hang_up();
  // The terminal modes of the pseudo-terminal as the program left them.
  termios modes() const;
  const std::filesystem::path& directory() const { return directory_; }
  pid_t pid() const { return pid_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  static void on_output(const char* bytes, std::size_t length, void* self);
  static int on_termprop(VTermProp prop, VTermValue* value, void* self);
  static int on_bell(void* self);
  // Reads what the program wrote, waiting at most `wait` for the first bytes.
  void pump(std::chrono::milliseconds wait);

  std::optional<test::TempDir> own_directory_;
  std::filesystem::path directory_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  int rows_;
  int cols_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  bool closed_ = false;  // the program's side of the terminal is closed
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  int bells_ = 0;
  std::string output_;
  std::string sent_;
};

// UTF-8 of one code point.
std::string utf8(char32_t ch);

// Expects the terminal as the shell had it: the normal screen with `first_row`
// on top, the cursor shown, line editing, echo and signal keys on again.
void expect_terminal_restored(const PtySession& session, std::string_view first_row);

}  // namespace avto::e2e
