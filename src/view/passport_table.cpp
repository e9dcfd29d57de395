#include "view/passport_table.h"

#include <array>
#include <optional>
#include <string_view>

#include "system/cp866.h"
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

// The pieces of a record row in the order they are written: the left frame,
// then each value and the separator after it. They are laid out once for
// the whole table; each record fills in its values.
class RecordRow {
 public:
  RecordRow() {
    pieces_[0] = {left_frame_col, separator};
    for (std::size_t i = 0; i < row_layout.size(); ++i) {
      value(i).col = row_layout[i].start;
      pieces_[2 + 2 * i] = {row_layout[i].separator, separator};
    }
  }

  // Every piece is written in full at its column: a long value runs on until
  // the next piece overwrites it, and one carried past the window's last
  // cell scrolls the window and moves the rest of the row onto the new last
  // row exactly as the window shows it.
  void write(WindowStack& w, const VehicleRecord& r) {
    for (std::size_t i = 0; i < row_layout.size(); ++i) {
      const RecordField field = row_layout[i].field;
      if (is_integer_field(field)) {
        decimals_[i].assign(integer_field(r, field));
        value(i).text = decimals_[i].text();
      } else {
        value(i).text = text_field(r, field);
      }
    }
    w.write_row_pieces(pieces_);
    w.new_line();
  }

 private:
  RowPiece& value(std::size_t column) { return pieces_[1 + 2 * column]; }

  std::array<RowPiece, 1 + 2 * row_layout.size()> pieces_;
  std::array<DecimalText, row_layout.size()> decimals_;
};

}  // namespace

void show_passport_table(WindowStack& window, const RecordStore& store,
                         const TableSelection& selection) {
  window.new_line();
  for (std::string_view line : heading_lines) {
    window.write_text(line);
    window.new_line();
  }
  RecordRow row;
  if (selection.field) {
    for (const VehicleRecord& r : store.find_records_by_field(*selection.field, selection.value))
      row.write(window, r);
  } else {
    for (const VehicleRecord& r : store.all_records()) row.write(window, r);
  }
  window.write_text(bottom_line);
  window.new_line();
}

}  // namespace avto
