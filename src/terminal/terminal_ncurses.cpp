// The terminal backend on ncursesw: the one file that knows the terminal
// library. It copies the 80 x 25 screen out to the terminal and hands over
// the keys that the decoder makes of the terminal's bytes.
#include "terminal/terminal_ncurses.h"

#include <fcntl.h>
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keys/key.h"
#include "keys/key_decoder.h"
#include "system/cp866.h"
#include "system/language.h"
#include "system/signal_exit.h"

namespace avto {

namespace {

// ---- Restoring the terminal from a signal handler ----

// Filled once the terminal is taken over; the handler only reads them.
char restore_sequence[256];
std::size_t restore_length = 0;
termios saved_termios{};

// Signals that end the program on purpose (the terminal closed, kill):
// it ends with status 128 + the signal. SIGABRT, from an uncaught exception,
// is a crash and keeps its default action once the terminal is back.
constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int restoring_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT};

extern "C" void restore_and_end(int sig) {
  // Only async-signal-safe calls: the rest of the process may be in the
  // middle of anything, ncurses included.
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, restore_sequence, restore_length);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
  if (std::ranges::find(ending_signals, sig) != std::end(ending_signals)) {
    clean_up_at_signal_exit();
    _exit(128 + sig);
  }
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

// Whether the terminal keeps the shell's screen apart from the program's.
bool has_alternate_screen() {
  return !capability("smcup").empty() && !capability("rmcup").empty();
}

// What gives the shell its screen back: the alternate screen left, or
// where there is none, the screen cleared and the cursor on its last row,
// so that the prompt follows on a clean screen.
std::string leaving_sequence() {
  std::string seq = capability("sgr0") + capability("cnorm") + capability("rmkx");
  if (has_alternate_screen()) return seq + capability("rmcup");
  seq += capability("clear");
  if (const char* cup = tigetstr("cup"); cup != nullptr && cup != reinterpret_cast<char*>(-1))
    if (const char* last_row = tiparm(cup, LINES - 1, 0)) seq += last_row;
  return seq;
}

void install_restore_handlers() {
  const std::string seq = leaving_sequence();
  restore_length = std::min(seq.size(), sizeof restore_sequence);
  std::memcpy(restore_sequence, seq.data(), restore_length);
  struct sigaction act {};
  act.sa_handler = restore_and_end;
  act.sa_flags = SA_RESETHAND;
  sigemptyset(&act.sa_mask);
  for (int sig : restoring_signals) sigaction(sig, &act, nullptr);
}

void remove_restore_handlers() {
  for (int sig : restoring_signals) std::signal(sig, SIG_DFL);
}

// ---- Noticing a resize ----

// SIGWINCH writes a byte here, and the key wait polls it with the keyboard:
// ncurses' own handler takes effect only when it interrupts a read, and would
// leave a resize that comes while the program is busy unseen until a key.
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

enum class Waited { input, resize, timeout };

// Blocks until a key may be read, the terminal's size has changed or
// `timeout_ms` (-1: no limit) has passed.
Waited wait_for_input_or_resize(int timeout_ms) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {resize_pipe[0], POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, resize_pipe[0] >= 0 ? 2 : 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return Waited::timeout;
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

// The terminal's own key strings from its terminfo entry, for the decoder to
// add to the sequences it knows. Only those that begin with Esc: a single
// byte is a character, Backspace included, whatever the entry says.
std::vector<KeyString> terminfo_key_strings() {
  const auto ext = [](std::uint8_t scan) { return Key::of_scan(scan); };
  const struct {
    const char* capability;
    Key key;
  } keys[] = {
      {"kcuu1", ext(scan::up)},        {"kcud1", ext(scan::down)},
      {"kcub1", ext(scan::left)},      {"kcuf1", ext(scan::right)},
      {"khome", ext(scan::home)},      {"kend", ext(scan::end)},
      {"kpp", ext(scan::pgup)},        {"knp", ext(scan::pgdn)},
      {"kich1", ext(scan::ins)},       {"kdch1", ext(scan::del)},
      {"kcbt", ext(scan::shift_tab)},  {"kent", Key::of_char(13)},
      {"kf11", ext(scan::f11)},        {"kf12", ext(scan::f12)},
      {"kLFT5", ext(scan::ctrl_left)}, {"kRIT5", ext(scan::ctrl_right)},
      {"kHOM5", ext(scan::ctrl_home)}, {"kEND5", ext(scan::ctrl_end)},
      {"kPRV5", ext(scan::ctrl_pgup)}, {"kNXT5", ext(scan::ctrl_pgdn)},
  };
  std::vector<KeyString> strings;
  const auto add = [&](const char* name, Key key) {
    std::string bytes = capability(name);
    if (bytes.size() > 1 && bytes.front() == '\x1b') strings.push_back({std::move(bytes), key});
  };
  for (const auto& [name, key] : keys) add(name, key);
  for (int n = 1; n <= 10; ++n)
    add(("kf" + std::to_string(n)).c_str(), ext(static_cast<std::uint8_t>(scan::f1 + n - 1)));
  return strings;
}

// The tty's erase character, as `stty erase` shows it: the byte of the
// terminal's Backspace key.
std::uint8_t erase_character(const termios& modes) {
  const cc_t erase = modes.c_cc[VERASE];
  return erase == 0x08 || erase == 0x7F ? erase : 0x7F;
}

// ESCDELAY in milliseconds, as ncurses reads it; 100 without it.
KeyDecoder::Millis escape_delay() {
  constexpr int fallback = 100;
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr) return KeyDecoder::Millis(fallback);
  char* end = nullptr;
  const long ms = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || ms < 0 || ms > 60'000) return KeyDecoder::Millis(fallback);
  return KeyDecoder::Millis(ms);
}

KeyDecoder::Millis now() {
  return std::chrono::duration_cast<KeyDecoder::Millis>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// The lines shown while the terminal is too small, each cut to its width.
std::wstring small_terminal_notice() {
  return L"Окно " + std::to_wstring(COLS) + L" x " + std::to_wstring(LINES) +
         L": увеличьте его до 80 x 25";
}
const std::wstring small_terminal_way_out = L"Esc или Ctrl-Z - выход без сохранения";

void set_locale() {
  std::setlocale(LC_ALL, "");
  // Without a UTF-8 codeset ncurses would send spaces for every glyph
  // beyond ASCII and refuse UTF-8 input.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

class NcursesTerminal final : public Terminal {
 public:
  explicit NcursesTerminal(SCREEN* screen)
      : screen_(screen),
        decoder_({.escape_delay = escape_delay(),
                  .erase = erase_character(saved_termios),
                  .key_strings = terminfo_key_strings()}),
        alternate_screen_(has_alternate_screen()) {
    raw();  // Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q are keys: no signals, no flow control
    noecho();
    nonl();
    // The keypad transmit mode that the terminal's key strings describe
    // (ncurses only switches it; the keys are read here).
    keypad(stdscr, TRUE);
    take_bytes_as_typed();
    typeahead(-1);  // every present reaches the terminal, keys waiting or not
    palette_ = set_up_colours();
    install_restore_handlers();
    install_resize_handler();
  }

  ~NcursesTerminal() override {
    remove_resize_handler();
    remove_restore_handlers();
    if (!alternate_screen_) clear_for_the_shell();
    endwin();
    delscreen(screen_);
  }

  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  void present(const Screen& screen) override {
    wanted_ = screen;
    show();
  }

  std::optional<Key> next_key() override {
    while (queued_.empty()) {
      if (ended_) return std::nullopt;
      take(read_keys());
    }
    const Key key = queued_.front();
    queued_.pop_front();
    return key;
  }

  // Only what has not been decoded yet goes; keys decoded stay queued.
  void discard_typed_ahead() override {
    decoder_.clear();
    tcflush(STDIN_FILENO, TCIFLUSH);
  }

  // What the terminal has sent by now is read and decoded before it goes,
  // so that only keys count: a control string the terminal sent is none.
  bool drop_keys_typed_so_far() override {
    std::size_t dropped = std::exchange(queued_, {}).size();
    while (input_waiting()) dropped += decoder_.feed(read_input(), now()).size();
    if (const std::optional<KeyDecoder::Millis> deadline = decoder_.deadline())
      dropped += decoder_.expire(*deadline).size();
    return dropped > 0;
  }

  void bell() override { beep(); }

  bool key_within(std::chrono::milliseconds wait) override {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (queued_.empty() && !ended_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() < 0) return false;
      take(read_keys(static_cast<int>(left.count())));
    }
    return true;
  }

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
    if (LINES > 1) mvwaddnwstr(stdscr, 1, 0, small_terminal_way_out.c_str(), COLS);
    curs_set(0);
    wrefresh(stdscr);
    on_terminal_.reset();  // the whole screen is sent again once it fits
  }

  // The bytes are read as the terminal sends them: Enter stays 13 (ncurses
  // would map it back only in its own key reading, which is not used).
  static void take_bytes_as_typed() {
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();  // kept when ncurses restores the program's modes
  }

  // Without an alternate screen the program's last screen would stay under
  // the shell's prompt.
  void clear_for_the_shell() {
    werase(stdscr);
    wmove(stdscr, LINES - 1, 0);
    wrefresh(stdscr);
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

  // Waits for bytes, a resize or the end of the escape delay, and returns
  // the keys that came of it.
  // The keys decoded from what comes within `limit_ms` (no limit when
  // negative), or the decoder's own deadline when that is sooner.
  std::vector<DecodedKey> read_keys(int limit_ms = -1) {
    int timeout_ms = limit_ms;
    if (const std::optional<KeyDecoder::Millis> deadline = decoder_.deadline()) {
      const int until_deadline = static_cast<int>(std::max<long>(0, (*deadline - now()).count()));
      timeout_ms = timeout_ms < 0 ? until_deadline : std::min(timeout_ms, until_deadline);
    }
    switch (wait_for_input_or_resize(timeout_ms)) {
      case Waited::timeout:
        return decoder_.expire(now());
      case Waited::resize:
        // Keys typed before a resize are taken at the size they were typed at.
        if (take_resize_notes()) follow_resize();
        return {};
      case Waited::input:
        break;
    }
    return decoder_.feed(read_input(), now());
  }

  static bool input_waiting() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, 0) > 0;
  }

  // The bytes one read gives; none when it was interrupted.
  std::string_view read_input() {
    const ssize_t n = read(STDIN_FILENO, input_, sizeof input_);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return {};
    // The terminal is gone (closed, hung up): the program ends as SIGHUP
    // ends it, whether or not the signal reaches it.
    if (n <= 0) restore_and_end(SIGHUP);
    return {input_, static_cast<std::size_t>(n)};
  }

  // Queues the keys; a character without a code rings the bell. While the
  // notice shows, keys are ignored but for Esc and Ctrl-Z, which end the
  // input, and so the program, as giving up does.
  void take(const std::vector<DecodedKey>& keys) {
    for (const DecodedKey& decoded : keys) {
      if (!decoded.key) {
        beep();
      } else if (!fits()) {
        if (*decoded.key == Key(Key::Kind::esc) || *decoded.key == Key::of_char(key_end_of_input))
          ended_ = true;
      } else {
        queued_.push_back(*decoded.key);
      }
    }
  }

  SCREEN* screen_;
  KeyDecoder decoder_;
  bool alternate_screen_;
  Palette palette_ = Palette::none;
  Screen wanted_;                      // the last screen presented
  std::optional<Screen> on_terminal_;  // what the terminal shows; none when unknown
  std::deque<Key> queued_;
  bool ended_ = false;
  char input_[256];
};

// Whether the terminal's description can place the cursor, looked at with
// the output going nowhere, so that a terminal that cannot be driven is
// left as it was. An unknown type is told apart by newterm itself.
bool can_place_cursor() {
  FILE* nowhere = std::fopen("/dev/null", "w");
  if (nowhere == nullptr) return true;  // the real newterm decides
  SCREEN* probe = newterm(nullptr, nowhere, stdin);
  const bool addressable = probe == nullptr || !capability("cup").empty();
  if (probe != nullptr) {
    endwin();
    delscreen(probe);
  }
  std::fclose(nowhere);
  return addressable;
}

}  // namespace

std::unique_ptr<Terminal> open_terminal() {
  set_locale();
  const char* term = std::getenv("TERM");
  const std::string named = "TERM=" + std::string(term ? term : "");
  if (!can_place_cursor())
    throw TerminalUnavailable(
        filled(translated("the terminal cannot place the cursor (%s)"), {named}));
  tcgetattr(STDIN_FILENO, &saved_termios);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr)
    throw TerminalUnavailable(filled(translated("unknown terminal type (%s)"), {named}));
  return std::make_unique<NcursesTerminal>(screen);
}

}  // namespace avto
