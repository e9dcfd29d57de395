#include "view/passport_table.h"

#include <array>
#include <optional>
#include <string_view>

#include "platform/cp866.h"

namespace avto {

namespace {

// Each line is 77 characters: a blank at column 0, the frame at 1 and 76.
constexpr std::array<std::string_view, 6> heading_lines = {
    " ╔══════════════════════════════════════════════════════════════════════════╗"_cp866,
    " ║                ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ                            ║"_cp866,
    " ╠══╦═════════╦═════╦═════╦═════╦════════╦════════════════════════╦═════════╣"_cp866,
    // The number sign as a Latin N and a degree sign: Latin N on purpose.
    " ║N°║ МАРКА   ║ ГОД ║ N°  ║ N°  ║ НОМЕРН ║   Ф. И. О.             ║ РАЙОН   ║"_cp866,
    " ║  ║АВТОМОБИЛ║ВЫПУС║ДВИГ ║ШАССИ║ ЗНАК   ║                        ║ УЧЕТА   ║"_cp866,
    " ╠══╬═════════╬═════╬═════╬═════╬════════╬═══════╦════════╦═══════╬═════════╣"_cp866,
};
constexpr std::string_view bottom_line =
    " ╚══╩═════════╩═════╩═════╩═════╩════════╩═══════╩════════╩═══════╩═════════╝"_cp866;
constexpr std::string_view separator = "║"_cp866;

constexpr int left_frame_col = 1;

struct Column {
  RecordField field;
  int start;      // where the value is written
  int separator;  // where the "║" after it is written
};

constexpr std::array<Column, 10> row_layout = {{
    {RecordField::number, 2, 4},
    {RecordField::make, 5, 14},
    {RecordField::year, 15, 20},
    {RecordField::engine_no, 21, 26},
    {RecordField::chassis_no, 27, 32},
    {RecordField::plate, 33, 41},
    {RecordField::surname, 42, 49},
    {RecordField::first_name, 50, 58},
    {RecordField::patronymic, 59, 66},
    {RecordField::district, 67, 76},
}};

void write_value(WindowStack& w, const VehicleRecord& r, RecordField f) {
  if (is_integer_field(f))
    w.write_integer(integer_field(r, f));
  else
    w.write_text(text_field(r, f));
}

// The row is taken from the cursor, not counted, so that a carry past the
// window's last cell, which scrolls the window, moves the rest of the row
// onto the new last row exactly as the window shows it.
void write_record_row(WindowStack& w, const VehicleRecord& r) {
  const int row = w.get_cursor().row;
  w.set_cursor(row, left_frame_col);
  w.write_text(separator);
  for (const Column& c : row_layout) {
    w.set_cursor(row, c.start);
    write_value(w, r, c.field);
    w.set_cursor(row, c.separator);
    w.write_text(separator);
  }
  w.new_line();
}

}  // namespace

void show_passport_table(WindowStack& window, const RecordStore& store,
                         const TableSelection& selection) {
  window.new_line();
  for (std::string_view line : heading_lines) {
    window.write_text(line);
    window.new_line();
  }
  if (selection.field) {
    for (const VehicleRecord& r : store.find_records_by_field(*selection.field, selection.value))
      write_record_row(window, r);
  } else {
    for (const VehicleRecord& r : store.all_records()) write_record_row(window, r);
  }
  window.write_text(bottom_line);
  window.new_line();
}

}  // namespace avto
