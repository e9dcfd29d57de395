#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/record_store.h"
#include "support/records.h"
#include "support/screen_rows.h"
#include "support/scripted_console.h"
#include "support/scripted_terminal.h"
#include "view/passport_table.h"
#include "widgets/console.h"

namespace avto::test {

// The plates of the record rows from `row` down to the table's bottom line.
inline std::vector<std::string> listed_plates(const Screen& s, int row) {
  std::vector<std::string> plates;
  for (; row < screen_rows - 2 && interior_row(s, row).rfind(" ╚", 0) != 0; ++row)
    plates.push_back(trimmed_cells(s, row + 1, 1 + 33, 8));
  return plates;
}

// The table's fixed lines as the screen shows them.
inline const std::vector<std::string> heading_lines = {
    " ╔══════════════════════════════════════════════════════════════════════════╗",
    " ║                ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ                            ║",
    " ╠══╦═════════╦═════╦═════╦═════╦════════╦════════════════════════╦═════════╣",
    " ║N°║ МАРКА   ║ ГОД ║ N°  ║ N°  ║ НОМЕРН ║   Ф. И. О.             ║ РАЙОН   ║",
    " ║  ║АВТОМОБИЛ║ВЫПУС║ДВИГ ║ШАССИ║ ЗНАК   ║                        ║ УЧЕТА   ║",
    " ╠══╬═════════╬═════╬═════╬═════╬════════╬═══════╦════════╦═══════╬═════════╣",
};
inline const std::string bottom_line =
    " ╚══╩═════════╩═════╩═════╩═════╩════════╩═══════╩════════╩═══════╩═════════╝";

// Cell for cell and the cursor; a difference names its first cell.
inline ::testing::AssertionResult same_screen(const Screen& shown, const Screen& expected) {
  if (shown == expected) return ::testing::AssertionSuccess();
  for (int row = 0; row < screen_rows; ++row)
    for (int col = 0; col < screen_cols; ++col)
      if (shown.at(row, col) != expected.at(row, col))
        return ::testing::AssertionFailure()
               << "cell " << row << ", " << col << " differs:\n     shown: " << row_utf8(shown, row)
               << "\n  expected: " << row_utf8(expected, row);
  return ::testing::AssertionFailure()
         << "the cursor differs: " << shown.cursor().row << ", " << shown.cursor().col
         << " against " << expected.cursor().row << ", " << expected.cursor().col;
}

// The commands of this layer open their windows over whatever the screen
// holds: a blank console.
class ViewTest : public ::testing::Test, protected ScriptedConsole {
 protected:
  ViewTest() : ScriptedConsole(Start::blank) {}

  // The heading from `row` on, as the screen shows it.
  void expect_heading_at(const Screen& s, int row) {
    for (std::size_t i = 0; i < heading_lines.size(); ++i)
      EXPECT_EQ(interior_row(s, row + static_cast<int>(i)), heading_lines[i]) << "line " << i;
  }

  RecordStore store;
};

// The passport table's selections by the value of one field.
inline TableSelection by_year(std::int16_t year) {
  return {RecordField::year, year};
}
inline TableSelection by_first_name(std::string name) {
  return {RecordField::first_name, std::move(name)};
}
inline TableSelection by_patronymic(std::string patronymic) {
  return {RecordField::patronymic, std::move(patronymic)};
}
inline TableSelection by_district(std::string district) {
  return {RecordField::district, std::move(district)};
}

}  // namespace avto::test
