// The terminal backend on ncursesw: the one file that knows the terminal
// library. It copies the 80 x 25 screen out to the terminal and turns the
// terminal's keys into the key codes of the text-mode keyboard.
#include <fcntl.h>
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp866.h"
#include "platform/keyboard.h"
#include "platform/terminal_backend.h"

namespace avto {

namespace {

// ---- Restoring the terminal from a signal handler ----

// Filled once the terminal is taken over; the handler only reads them.
char restore_sequence[256];
std::size_t restore_length = 0;
termios saved_termios{};

// SIGABRT too: an uncaught exception ends in abort().
constexpr int restoring_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT};

extern "C" void restore_and_reraise(int sig) {
  // Only async-signal-safe calls: the rest of the process may be in the
  // middle of anything, ncurses included.
  const int saved_errno = errno;
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, restore_sequence, restore_length);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
  errno = saved_errno;
  raise(sig);  // the handler was installed with SA_RESETHAND: the default action follows
}

// A terminfo string without its padding marks ($<5>), which only a
// terminal library knows how to honour.
std::string capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (std::string_view v(s); !v.empty();) {
    if (v.starts_with("$<") && v.find('>') != std::string_view::npos) {
      v.remove_prefix(v.find('>') + 1);
    } else {
      out.push_back(v.front());
      v.remove_prefix(1);
    }
  }
  return out;
}

void install_restore_handlers() {
  const std::string seq =
      capability("rmcup") + capability("rmkx") + capability("cnorm") + capability("sgr0");
  restore_length = std::min(seq.size(), sizeof restore_sequence);
  std::memcpy(restore_sequence, seq.data(), restore_length);
  struct sigaction act {};
  act.sa_handler = restore_and_reraise;
  act.sa_flags = SA_RESETHAND;
  sigemptyset(&act.sa_mask);
  for (int sig : restoring_signals) sigaction(sig, &act, nullptr);
}

void remove_restore_handlers() {
  for (int sig : restoring_signals) std::signal(sig, SIG_DFL);
}

// ---- Noticing a resize ----

// SIGWINCH writes a byte here, and the key wait polls it with the keyboard.
// ncurses' own handler only takes effect when it interrupts a read, so a
// resize that came while the program was busy stayed unseen until the next key.
int resize_pipe[2] = {-1, -1};

extern "C" void note_resize(int) {
  const int saved_errno = errno;
  [[maybe_unused]] const ssize_t written = write(resize_pipe[1], "r", 1);
  errno = saved_errno;
}

void install_resize_handler() {
  if (pipe2(resize_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return;  // ncurses' own handling stays
  struct sigaction act {};
  act.sa_handler = note_resize;
  act.sa_flags = SA_RESTART;
  sigemptyset(&act.sa_mask);
  sigaction(SIGWINCH, &act, nullptr);
}

void remove_resize_handler() {
  if (resize_pipe[0] < 0) return;
  std::signal(SIGWINCH, SIG_DFL);
  close(resize_pipe[0]);
  close(resize_pipe[1]);
  resize_pipe[0] = resize_pipe[1] = -1;
}

// True when a resize was noted since the last call.
bool take_resize_notes() {
  char buf[64];
  bool noted = false;
  while (resize_pipe[0] >= 0 && read(resize_pipe[0], buf, sizeof buf) > 0) noted = true;
  return noted;
}

enum class Waited { input, resize };

// Blocks until a key may be read or the terminal's size has changed.
Waited wait_for_input_or_resize() {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {resize_pipe[0], POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, resize_pipe[0] >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && fds[1].revents != 0) return Waited::resize;
    return Waited::input;  // readable, hung up, or poll failed: the read tells which
  }
}

// ---- Colours ----

// Text-mode colour numbers 0-7 to the terminal's: blue and red swap places.
constexpr short ansi_colour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct Style {
  attr_t attrs = A_NORMAL;
  short pair = 0;
};

enum class Palette { sixteen, eight, none };

// Pairs are laid out so that 128 (16 foregrounds on 8 backgrounds) fit where
// the terminal has 16 colours, and 64 fill pairs 0-63 where it has 8, with
// pair 0 (which cannot be redefined) being light grey on black.
short pair_number(Palette palette, int fg, int bg) {
  return palette == Palette::sixteen ? static_cast<short>(1 + bg * 16 + fg)
                                     : static_cast<short>(bg * 8 + ((fg & 7) ^ 7));
}

Palette set_up_colours() {
  if (!has_colors() || start_color() == ERR) return Palette::none;
  // No use_default_colors(): every cell gets an explicit colour, black included.
  if (COLORS >= 16 && COLOR_PAIRS >= 129) {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        init_pair(pair_number(Palette::sixteen, fg, bg),
                  static_cast<short>(ansi_colour[fg & 7] + (fg & 8 ? 8 : 0)), ansi_colour[bg]);
    return Palette::sixteen;
  }
  if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg)
        if (const short pair = pair_number(Palette::eight, fg, bg); pair != 0)
          init_pair(pair, ansi_colour[fg], ansi_colour[bg]);
    return Palette::eight;
  }
  return Palette::none;
}

// The blink bit (7) is not shown.
Style style_of(Palette palette, std::uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 7;
  const bool bright = (attr & 0x08) != 0;
  switch (palette) {
    case Palette::sixteen:
      return {A_NORMAL, pair_number(palette, fg, bg)};
    case Palette::eight:
      return {bright ? A_BOLD : A_NORMAL, pair_number(palette, fg, bg)};
    case Palette::none:
      break;
  }
  return {static_cast<attr_t>((bright ? A_BOLD : A_NORMAL) | (bg != 0 ? A_REVERSE : A_NORMAL)), 0};
}

// ---- Keys ----

struct KeyMapping {
  int curses_key;
  std::uint8_t scan;
};

// Function keys: ncurses numbers Shift-Fn as F(12 + n), Ctrl-Fn as F(24 + n)
// and Alt-Fn as F(48 + n).
std::vector<KeyMapping> fixed_key_map() {
  std::vector<KeyMapping> map = {
      {KEY_UP, scan::up},       {KEY_DOWN, scan::down},      {KEY_LEFT, scan::left},
      {KEY_RIGHT, scan::right}, {KEY_HOME, scan::home},      {KEY_END, scan::end},
      {KEY_PPAGE, scan::pgup},  {KEY_NPAGE, scan::pgdn},     {KEY_IC, scan::ins},
      {KEY_DC, scan::del},      {KEY_BTAB, scan::shift_tab}, {KEY_A1, scan::home},
      {KEY_A3, scan::pgup},     {KEY_C1, scan::end},         {KEY_C3, scan::pgdn},
      {KEY_F(11), scan::f11},   {KEY_F(12), scan::f12},
  };
  for (int n = 0; n < 10; ++n) {
    const auto plus = [n](std::uint8_t base) { return static_cast<std::uint8_t>(base + n); };
    map.push_back({KEY_F(1 + n), plus(scan::f1)});
    map.push_back({KEY_F(13 + n), plus(scan::shift_f1)});
    map.push_back({KEY_F(25 + n), plus(scan::ctrl_f1)});
    map.push_back({KEY_F(49 + n), plus(scan::alt_f1)});
  }
  return map;
}

// Ctrl with the cursor keys: terminfo extended capabilities whose key codes
// ncurses hands out at run time, differently for each terminal description.
constexpr struct {
  const char* capability;
  std::uint8_t scan;
} ctrl_cursor_keys[] = {
    {"kLFT5", scan::ctrl_left}, {"kRIT5", scan::ctrl_right}, {"kEND5", scan::ctrl_end},
    {"kNXT5", scan::ctrl_pgdn}, {"kHOM5", scan::ctrl_home},  {"kPRV5", scan::ctrl_pgup},
};

// The cursor keys, Home and End as terminals send them in either cursor-key
// mode; a description that does not match the emulator (tmux sends Home as
// ESC [ 1 ~ whatever TERM says) would otherwise lose them.
constexpr struct {
  const char* sequence;
  int key;
} cursor_key_sequences[] = {
    {"\033[A", KEY_UP},    {"\033OA", KEY_UP},    {"\033[B", KEY_DOWN}, {"\033OB", KEY_DOWN},
    {"\033[C", KEY_RIGHT}, {"\033OC", KEY_RIGHT}, {"\033[D", KEY_LEFT}, {"\033OD", KEY_LEFT},
    {"\033[1~", KEY_HOME}, {"\033[H", KEY_HOME},  {"\033OH", KEY_HOME}, {"\033[7~", KEY_HOME},
    {"\033[4~", KEY_END},  {"\033[F", KEY_END},   {"\033OF", KEY_END},  {"\033[8~", KEY_END},
};

void define_cursor_keys() {
  for (const auto& [sequence, key] : cursor_key_sequences)
    if (key_defined(sequence) == 0) define_key(sequence, key);
}

std::vector<KeyMapping> key_map() {
  std::vector<KeyMapping> map = fixed_key_map();
  for (const auto& [name, scan_code] : ctrl_cursor_keys) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) continue;
    if (const int code = key_defined(s); code > 0) map.push_back({code, scan_code});
  }
  return map;
}

// Alt with a letter or digit: the scan code of the key's place on the
// keyboard, rows Q-P, A-L, Z-M and 1-0.
std::optional<std::uint8_t> alt_scan_code(wint_t ch) {
  constexpr struct {
    std::string_view keys;
    std::uint8_t first;
  } rows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"1234567890", 120}};
  if (ch >= 0x80) return std::nullopt;
  const char c = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  for (const auto& [keys, first] : rows)
    if (const auto at = keys.find(c); at != std::string_view::npos)
      return static_cast<std::uint8_t>(first + at);
  return std::nullopt;
}

// The byte of the terminal's Backspace key (ncurses reads it as KEY_BACKSPACE);
// where the description names none, DEL, which terminals send nowadays.
std::uint8_t backspace_byte() {
  const char* kbs = tigetstr("kbs");
  if (kbs != nullptr && kbs != reinterpret_cast<const char*>(-1) && std::strlen(kbs) == 1 &&
      (kbs[0] == '\b' || kbs[0] == '\177'))
    return static_cast<std::uint8_t>(kbs[0]);
  return '\177';
}

constexpr std::uint8_t ctrl_backspace = 127;
constexpr int esc_delay_ms = 50;
// Reads that fail this many times in a row mean the terminal is gone.
constexpr int max_read_failures = 3;

// The one line shown while the terminal is too small, cut to its width.
std::wstring small_terminal_notice() {
  return L"Окно " + std::to_wstring(COLS) + L" x " + std::to_wstring(LINES) +
         L": увеличьте его до 80 x 25";
}

void set_locale() {
  std::setlocale(LC_ALL, "");
  // Without a UTF-8 codeset ncurses would send spaces for every glyph
  // beyond ASCII and refuse UTF-8 input.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

class NcursesTerminal : public Terminal {
 public:
  explicit NcursesTerminal(SCREEN* screen) : screen_(screen) {
    raw();  // Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q are keys: no signals, no flow control
    noecho();
    nonl();  // Enter gives 13, not 10
    keypad(stdscr, TRUE);
    wtimeout(stdscr, 0);  // reads never block: the wait is wait_for_input_or_resize
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    typeahead(-1);  // every present reaches the terminal, keys waiting or not
    set_escdelay(esc_delay_ms);
    palette_ = set_up_colours();
    define_cursor_keys();
    keys_ = key_map();
    backspace_ = backspace_byte();
    install_restore_handlers();
    install_resize_handler();
  }

  ~NcursesTerminal() override {
    remove_resize_handler();
    remove_restore_handlers();
    endwin();
    delscreen(screen_);
  }

  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  void present(const Screen& screen) override {
    wanted_ = screen;
    show();
  }

  std::optional<std::uint8_t> next_key() override {
    if (!queued_.empty()) {
      const std::uint8_t code = queued_.front();
      queued_.pop_front();
      return code;
    }
    for (;;) {
      if (ended_) return std::nullopt;
      std::vector<std::uint8_t> codes = read_codes();
      if (codes.empty() || !fits())
        continue;  // nothing for the program, or keys while the notice shows
      queued_.assign(codes.begin() + 1, codes.end());
      return codes.front();
    }
  }

  // The second half of an extended key already handed out half stays queued.
  void discard_typed_ahead() override { flushinp(); }

  void bell() override { beep(); }

 private:
  static bool fits() { return LINES >= screen_rows && COLS >= screen_cols; }

  void show() {
    if (fits())
      paint_changes();
    else
      show_notice();
  }

  void paint_changes() {
    for (int r = 0; r < screen_rows; ++r)
      for (int c = 0; c < screen_cols; ++c)
        if (!on_terminal_ || on_terminal_->at(r, c) != wanted_.at(r, c))
          paint_cell(r, c, wanted_.at(r, c));
    on_terminal_ = wanted_;
    const Position cursor = wanted_.cursor();
    wmove(stdscr, cursor.row, cursor.col);
    curs_set(1);
    wrefresh(stdscr);
  }

  void paint_cell(int row, int col, Cell cell) {
    const wchar_t glyph[2] = {static_cast<wchar_t>(cp866_to_unicode(cell.ch)), L'\0'};
    const Style style = style_of(palette_, cell.attr);
    cchar_t cc;
    setcchar(&cc, glyph, style.attrs, style.pair, nullptr);
    // The bottom-right cell reports ERR (the cursor cannot move on) but is written.
    mvwadd_wch(stdscr, row, col, &cc);
  }

  void show_notice() {
    werase(stdscr);
    mvwaddnwstr(stdscr, 0, 0, small_terminal_notice().c_str(), COLS);
    curs_set(0);
    wrefresh(stdscr);
    on_terminal_.reset();  // the whole screen is sent again once it fits
  }

  void follow_resize() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    resize_term(ws.ws_row, ws.ws_col);  // unlike resizeterm, queues no KEY_RESIZE
    werase(stdscr);
    clearok(curscr, TRUE);  // whatever the terminal made of its old contents goes
    on_terminal_.reset();
    show();
  }

  // One key press as the codes the program reads: none for keys without a
  // code, a byte, or 0 and a scan code.
  std::vector<std::uint8_t> read_codes() {
    wint_t ch = 0;
    const int kind = wget_wch(stdscr, &ch);
    if (kind == ERR) {
      // Keys typed before a resize are taken at the size they were typed at.
      if (take_resize_notes()) {
        follow_resize();
        return {};
      }
      // Nothing to read although the terminal said there was: the end of input.
      if (input_ready_ && ++read_failures_ >= max_read_failures) ended_ = true;
      input_ready_ = wait_for_input_or_resize() == Waited::input;
      return {};
    }
    read_failures_ = 0;
    input_ready_ = false;
    if (kind == KEY_CODE_YES) return codes_of_key(static_cast<int>(ch));
    if (ch == 27) return codes_after_esc();
    return codes_of_char(ch);
  }

  std::vector<std::uint8_t> codes_of_key(int key) {
    if (key == KEY_RESIZE) {  // from ncurses' own handler, where ours could not be set up
      follow_resize();
      return {};
    }
    if (key == KEY_ENTER) return {13};
    if (key == KEY_BACKSPACE) return {8};
    for (const KeyMapping& m : keys_)
      if (m.curses_key == key) return {0, m.scan};
    return {};
  }

  std::vector<std::uint8_t> codes_of_char(wint_t ch) {
    if (ch == 0) return {0, 3};  // Ctrl-@: the text-mode keyboard gives it as an extended key
    if (ch == backspace_) return {8};
    if (ch == 8 || ch == 127) return {ctrl_backspace};
    if (ch < 0x20) return {static_cast<std::uint8_t>(ch)};
    if (const auto byte = unicode_to_cp866(static_cast<char32_t>(ch))) return {*byte};
    return {};
  }

  // ncurses has already waited for the rest of a key sequence; a character
  // that came with the Esc at once makes the pair an Alt combination.
  std::vector<std::uint8_t> codes_after_esc() {
    wint_t next = 0;
    const int kind = wget_wch(stdscr, &next);
    if (kind == ERR) return {27};
    if (kind == OK)
      if (const auto scan_code = alt_scan_code(next)) return {0, *scan_code};
    return {};
  }

  SCREEN* screen_;
  Palette palette_ = Palette::none;
  std::vector<KeyMapping> keys_;
  std::uint8_t backspace_ = 127;
  Screen wanted_;                      // the last screen presented
  std::optional<Screen> on_terminal_;  // what the terminal shows; none when unknown
  std::deque<std::uint8_t> queued_;
  int read_failures_ = 0;
  bool input_ready_ = false;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Terminal> open_terminal() {
  set_locale();
  tcgetattr(STDIN_FILENO, &saved_termios);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    const char* term = std::getenv("TERM");
    throw TerminalUnavailable("unknown terminal type \"" + std::string(term ? term : "") + "\"");
  }
  return std::make_unique<NcursesTerminal>(screen);
}

}  // namespace avto
