#include "widgets/fatal_report.h"

#include <string>
#include <string_view>

#include "system/cp866.h"
#include "system/error_log.h"
#include "system/file_names.h"
#include "widgets/key_reading.h"

namespace avto {

namespace {

constexpr std::uint8_t report_attr = 0x4F;  // bright white on red
constexpr int report_top = 9;
constexpr int report_left = 4;
constexpr int report_width = 72;
constexpr int report_height = 7;
constexpr int text_width = report_width - 2;

// Rows of the report, counted from its top row.
constexpr int error_row = 1;
constexpr int place_row = 2;
// Room for the place and the reason after it: with a file name of any
// length typed (127) and a line number, over 40 characters are left for it.
constexpr int place_rows = 3;
constexpr int prompt_row = 5;

void write_row(Screen& screen, int row, std::string_view text) {
  for (int i = 0; i < text_width; ++i) {
    const std::uint8_t ch =
        i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i]) : ' ';
    screen.at(report_top + row, report_left + 1 + i) = Cell{ch, report_attr};
  }
}

// Where the error arose and, for a system failure, why.
std::string place_of(const FatalError& e) {
  std::string place = std::string("в "_cp866) + e.operation();
  if (!e.file_name().empty()) place += std::string(", файл "_cp866) + shown_name(e.file_name());
  if (e.line() > 0) place += std::string(", строка "_cp866) + std::to_string(e.line());
  if (!e.reason().empty()) place += ": " + e.reason();
  return place;
}

}  // namespace

void show_fatal_report(Console& console, const FatalError& error) {
  note_error_report(error);
  Screen& screen = console.screen;
  // Drawn straight into the screen, so that it shows even when the window
  // facility itself is what failed.
  for (int r = 0; r < report_height; ++r)
    for (int c = 0; c < report_width; ++c)
      screen.at(report_top + r, report_left + c) = Cell{' ', report_attr};
  write_row(screen, error_row,
            std::string("Ошибка "_cp866) + std::to_string(error.number()) + ": " +
                std::string(error_message(error.error())));
  const std::string place = place_of(error);
  const auto place_at_row = [](int r) { return static_cast<std::size_t>(r) * text_width; };
  for (int r = 0; r < place_rows && place_at_row(r) < place.size(); ++r)
    write_row(screen, place_row + r, std::string_view(place).substr(place_at_row(r)));
  const std::string_view prompt = "Press the SPACE bar";
  write_row(screen, prompt_row, prompt);
  screen.set_cursor({report_top + prompt_row, report_left + 1 + static_cast<int>(prompt.size())});

  console.keyboard.drop_keys_typed_so_far();
  wait_for_any_key(console.keyboard);
}

}  // namespace avto
