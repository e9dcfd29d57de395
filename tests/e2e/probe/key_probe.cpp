// A test program for the terminal backend. The end-to-end tests run it in a
// pseudo-terminal and read through a terminal emulator what the backend
// made of the keys they sent and of the cells the program drew.
//
//   key_probe keys    rows 0-2: the codes of the keys since the last Ctrl-X,
//                     the codes of the group that Ctrl-X closed, the number
//                     of groups closed ("groups: N")
//   key_probe drops   as keys, and Ctrl-W drops the keys typed so far at
//                     once, Ctrl-E once the terminal has sent more after
//                     row 4 shows "busy"; row 3 lists each drop, 1 when it
//                     found a key: "drops: 1 0"
//   key_probe glyphs  rows 0-7: bytes 0-255, 32 a row, in attribute 7;
//                     rows 9-24, columns 0-15: 'X' in attributes 0-255, 16 a
//                     row; row 8: the number of keys pressed, each of which
//                     rings the bell; the cursor at row 8, column 40
//
// Both end on Ctrl-\ with status 0, and with status 3 at the end of input.
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal_ncurses.h"
#include "widgets/console.h"

namespace {

using avto::Cell;
using avto::Screen;

constexpr std::uint8_t group_separator = 24;  // Ctrl-X
constexpr std::uint8_t end_key = 28;          // Ctrl-\ .
constexpr std::uint8_t drop_now = 23;         // Ctrl-W
constexpr std::uint8_t drop_after_more = 5;   // Ctrl-E

void show_row(Screen& screen, int row, std::string_view text) {
  for (int c = 0; c < avto::screen_cols; ++c)
    screen.at(row, c) = Cell{
        c < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[c]) : std::uint8_t{' '},
        7};
}

void wait_for_more_input() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  poll(&input, 1, -1);
}

// A drop, as the keys say: at once, or once the terminal has sent more
// while the probe is busy. False for the other keys.
bool dropped_for(avto::Terminal& terminal, Screen& screen, avto::Key key, std::string& drops) {
  if (key != avto::Key::of_char(drop_now) && key != avto::Key::of_char(drop_after_more))
    return false;
  if (key == avto::Key::of_char(drop_after_more)) {
    show_row(screen, 4, "busy");
    terminal.present(screen);
    wait_for_more_input();
    show_row(screen, 4, "");
  }
  drops += terminal.drop_keys_typed_so_far() ? " 1" : " 0";
  show_row(screen, 3, "drops:" + drops);
  return true;
}

int probe_keys(avto::Terminal& terminal, Screen& screen, bool with_drops) {
  std::string group;
  std::string drops;
  int groups = 0;
  show_row(screen, 2, "groups: 0");
  for (;;) {
    screen.set_cursor({0, static_cast<int>(group.size())});
    terminal.present(screen);
    const std::optional<avto::Key> key = terminal.next_key();
    if (!key) return 3;
    if (*key == avto::Key::of_char(end_key)) return 0;
    if (with_drops && dropped_for(terminal, screen, *key, drops)) continue;
    if (*key == avto::Key::of_char(group_separator)) {
      show_row(screen, 1, group);
      show_row(screen, 2, "groups: " + std::to_string(++groups));
      group.clear();
    } else {
      if (!group.empty()) group += ' ';
      group += std::to_string(key->code());
      if (key->scan()) group += ' ' + std::to_string(*key->scan());
    }
    show_row(screen, 0, group);
  }
}

int probe_glyphs(avto::Terminal& terminal, Screen& screen) {
  for (int b = 0; b < 256; ++b) screen.at(b / 32, b % 32) = Cell{static_cast<std::uint8_t>(b), 7};
  for (int a = 0; a < 256; ++a)
    screen.at(9 + a / 16, a % 16) = Cell{'X', static_cast<std::uint8_t>(a)};
  screen.set_cursor({8, 40});
  for (int keys = 0;; ++keys) {
    show_row(screen, 8, std::to_string(keys));
    terminal.present(screen);
    const std::optional<avto::Key> key = terminal.next_key();
    if (!key) return 3;
    if (*key == avto::Key::of_char(end_key)) return 0;
    terminal.bell();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode != "keys" && mode != "drops" && mode != "glyphs") return 64;
  const std::unique_ptr<avto::Terminal> terminal = avto::open_terminal();
  avto::Console console(*terminal);
  return mode == "glyphs" ? probe_glyphs(*terminal, console.screen)
                          : probe_keys(*terminal, console.screen, mode == "drops");
}
