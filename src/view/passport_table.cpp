#include "view/passport_table.h"

#include <array>
#include <optional>
#include <string_view>

#include "platform/cp866.h"
#include "view/decimal_text.h"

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

// A row's pieces in the order they are written: the left frame, then each
// value (filled in for each record) and the separator after it.
constexpr std::array<RowPiece, 1 + 2 * row_layout.size()> row_pieces = [] {
  std::array<RowPiece, 1 + 2 * row_layout.size()> pieces{};
  pieces[0] = {left_frame_col, separator};
  for (std::size_t i = 0; i < row_layout.size(); ++i) {
    pieces[1 + 2 * i] = {row_layout[i].start, {}};
    pieces[2 + 2 * i] = {row_layout[i].separator, separator};
  }
  return pieces;
}();

// The row is written as pieces at their columns, each in full: a long value
// runs on until the next piece overwrites it, and one carried past the
// window's last cell scrolls the window and moves the rest of the row onto
// the new last row exactly as the window shows it.
void write_record_row(WindowStack& w, const VehicleRecord& r) {
  std::array<DecimalText, row_layout.size()> decimals;
  std::array<RowPiece, row_pieces.size()> pieces = row_pieces;
  for (std::size_t i = 0; i < row_layout.size(); ++i) {
    const RecordField field = row_layout[i].field;
    if (is_integer_field(field)) {
      decimals[i] = DecimalText(integer_field(r, field));
      pieces[1 + 2 * i].text = decimals[i].text();
    } else {
      pieces[1 + 2 * i].text = text_field(r, field);
    }
  }
  w.write_row_pieces(pieces);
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
