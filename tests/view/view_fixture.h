#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "records/record_store.h"
#include "support/scripted_terminal.h"

namespace avto::test {

// A record from UTF-8 texts, stored as code page 866.
inline VehicleRecord passport(std::int16_t number, std::string_view make, std::int16_t year,
                              std::int16_t engine_no, std::int16_t chassis_no,
                              std::string_view plate, std::string_view surname,
                              std::string_view first_name, std::string_view patronymic,
                              std::string_view district) {
  return {number,    cp(make),    year,           engine_no,      chassis_no,
          cp(plate), cp(surname), cp(first_name), cp(patronymic), cp(district)};
}

// A record told apart from others by its number and plate.
inline VehicleRecord numbered(std::int16_t number) {
  return passport(number, "Волга", 1985, 100, 200, "А" + std::to_string(number), "Иванов", "Иван",
                  "Ильич", "Южный");
}

// Interior row of a full-screen framed window as UTF-8, trailing blanks removed.
inline std::string interior_row(const Screen& s, int row) {
  std::string text = cells_utf8(s, row + 1, 1, screen_cols - 2);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The plates of the record rows from `row` down to the table's bottom line.
inline std::vector<std::string> listed_plates(const Screen& s, int row) {
  std::vector<std::string> plates;
  for (; row < screen_rows - 2 && interior_row(s, row).rfind(" ╚", 0) != 0; ++row) {
    std::string plate = cells_utf8(s, row + 1, 1 + 33, 8);
    plate.erase(plate.find_last_not_of(' ') + 1);
    plates.push_back(plate);
  }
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

class ViewTest : public ::testing::Test {
 protected:
  ViewTest() : console(terminal) {}

  // The heading from `row` on, as the screen shows it.
  void expect_heading_at(const Screen& s, int row) {
    for (std::size_t i = 0; i < heading_lines.size(); ++i)
      EXPECT_EQ(interior_row(s, row + static_cast<int>(i)), heading_lines[i]) << "line " << i;
  }

  ScriptedTerminal terminal;
  Console console;
  RecordStore store;
};

}  // namespace avto::test
