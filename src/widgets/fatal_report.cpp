#include "widgets/fatal_report.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "system/cp866.h"
#include "system/error_log.h"
#include "system/file_names.h"
#include "widgets/key_reading.h"
#include "widgets/text_rows.h"

namespace avto {

namespace {

constexpr std::uint8_t report_attr = 0x4F;  // bright white on red
constexpr int report_top = 9;
constexpr int report_left = 4;
constexpr int report_width = 72;
constexpr int text_width = report_width - 2;

// Rows of the report, counted from its top row: a blank one, the error,
// the place and the reason, the prompt, a blank one.
constexpr int error_row = 1;
constexpr int place_row = 2;
// Room for the place and the reason after it at least: with a file name of
// any length typed (127) and a line number, over 40 characters are left for
// it. A longer reason makes the report taller, up to the whole screen.
constexpr int place_rows = 3;
constexpr int rows_besides_place = 4;
constexpr int most_place_rows = screen_rows - rows_besides_place;

void write_row(Screen& screen, int top, int row, std::string_view text) {
  for (int i = 0; i < text_width; ++i) {
    const std::uint8_t ch =
        i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i]) : ' ';
    screen.at(top + row, report_left + 1 + i) = Cell{ch, report_attr};
  }
}

// Where the error arose and, for a system failure, why; a failure of the
// server has only its reason.
std::string place_of(const FatalError& e) {
  std::string place;
  if (!e.operation().empty()) place = std::string("в "_cp866) + e.operation();
  if (!e.file_name().empty()) place += std::string(", файл "_cp866) + shown_name(e.file_name());
  if (e.line() > 0) place += std::string(", строка "_cp866) + std::to_string(e.line());
  if (!e.reason().empty()) place += (place.empty() ? "" : ": ") + e.reason();
  return place;
}

}  // namespace

void show_fatal_report(Console& console, const FatalError& error) {
  note_error_report(error);
  Screen& screen = console.screen;
  const std::string place = place_of(error);
  std::vector<std::string_view> rows = word_rows(place, text_width);
  if (rows.size() > most_place_rows) rows.resize(most_place_rows);
  const int shown_rows = std::max(place_rows, static_cast<int>(rows.size()));
  const int height = shown_rows + rows_besides_place;
  const int top = std::min(report_top, screen_rows - height);
  // Drawn straight into the screen, so that it shows even when the window
  // facility itself is what failed.
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < report_width; ++c)
      screen.at(top + r, report_left + c) = Cell{' ', report_attr};
  write_row(screen, top, error_row,
            std::string("Ошибка "_cp866) + std::to_string(error.number()) + ": " +
                std::string(error_message(error.error())));
  for (std::size_t r = 0; r < rows.size(); ++r)
    write_row(screen, top, place_row + static_cast<int>(r), rows[r]);
  const int prompt_row = place_row + shown_rows;
  const std::string_view prompt = "Press the SPACE bar";
  write_row(screen, top, prompt_row, prompt);
  screen.set_cursor({top + prompt_row, report_left + 1 + static_cast<int>(prompt.size())});

  console.keyboard.drop_keys_typed_so_far();
  wait_for_any_key(console.keyboard);
}

}  // namespace avto
