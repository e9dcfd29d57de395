/*
 * Draws a box with the error, its place and a prompt over the middle of the screen, then waits for
 * a key.
 */
#include "platform/fatal_report.h"

#include <string>

namespace avto {

namespace {

constexpr std::uint8_t report_attr = 0x4F;  // bright white on red
// The box covers rows 9 to 15 and columns 4 to 75; if it reached past the 25 by 80 screen,
// Screen::at() would throw.
constexpr int report_top = 9;
constexpr int report_left = 4;
constexpr int report_width = 72;
constexpr int report_height = 7;

// Fills the 70 columns between the side margins: a short text is padded with blanks, a longer one
// is cut.
void write_row(Screen& screen, int row, std::string_view text) {
  for (int i = 0; i < report_width - 2; ++i) {
    const std::uint8_t ch = i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i]) : ' ';
    screen.at(report_top + row, report_left + 1 + i) = Cell{ch, report_attr};
  }
}

std::string place_of(const FatalError& e) {
  std::string place = "in " + e.operation();
  if (!e.file_name().empty()) place += ", file " + e.file_name();
  if (e.line() > 0) place += ", line " + std::to_string(e.line());
  return place;
}

}  // namespace

void show_fatal_report(Console& console, const FatalError& error) {
  Screen& screen = console.screen;
  // Drawn straight into the screen, so that it shows even when the window
  // facility itself is what failed.
  for (int r = 0; r < report_height; ++r)
    for (int c = 0; c < report_width; ++c)
      screen.at(report_top + r, report_left + c) = Cell{' ', report_attr};
  write_row(screen, 1, "Error " + std::to_string(error.number()) + ": " + error_message(error.number()));
  write_row(screen, 2, place_of(error));
  const std::string_view prompt = "Press the SPACE bar";
  write_row(screen, 4, prompt);
  // Right after the 19-character prompt: row 13, column 24.
  screen.set_cursor({report_top + 4, report_left + 1 + static_cast<int>(prompt.size())});

  // Without this, a key typed before the failure could dismiss the report unread.
  console.keyboard.discard_typed_ahead();
  console.keyboard.read_char();
}

}  // namespace avto
