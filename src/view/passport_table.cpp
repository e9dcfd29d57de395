#include "view/passport_table.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ranges>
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
class RecordRow final {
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
  void write(WindowStack& w, const RecordView& r) {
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

// How many lines a record row feeds when it starts on the window's last
// row: there every carry and line feed scrolls, so the row is written line
// after line below what came before it and touches nothing above. Counted
// by writing the row on a window of one line and the same width.
class RowLines final {
 public:
  explicit RowLines(int cols) : lines_(scratch_) {
    lines_.open_window({1, background_attr, 0, {}, 0, 0, 1, cols});
  }

  int of(RecordRow& row, const RecordView& r) {
    const std::uint64_t before = lines_.scrolls();
    row.write(lines_, r);
    return static_cast<int>(lines_.scrolls() - before);
  }

 private:
  Screen scratch_;
  WindowStack lines_;
};

// The first record whose row stays on the screen once the table is written,
// when rows before it are scrolled away unseen; the first record when all
// may show. The heading takes its rows from the cursor's; every record row
// after it starts one row lower, until they start on the last row. From
// then on a row is written below the ones before it (RowLines), so the last
// screen holds only the last rows that fill it above the bottom line and the
// cursor's row. The record before the first of them must also start on the
// last row: a row written higher may leave characters below it, where the
// next row starts.
template <std::ranges::bidirectional_range Records>
std::ranges::iterator_t<Records> first_shown(const WindowStack& window, Records& records,
                                             RecordRow& row) {
  auto first = std::ranges::begin(records);
  // Narrower, the fixed lines and the rows would wrap on their own.
  if (window.cols() <= static_cast<int>(bottom_line.size())) return first;
  const int last_row = window.rows() - 1;
  const int first_row = window.get_cursor().row + 1 + static_cast<int>(heading_lines.size());
  const int below_last_row = std::max(0, last_row - first_row);  // records that start above it

  RowLines lines(window.cols());
  auto from = std::ranges::end(records);
  for (int filled = 0; filled < last_row - 1;) {
    if (from == first) return first;
    filled += lines.of(row, *--from);
  }
  auto before = from;
  for (int i = 0; i <= below_last_row; ++i) {
    if (before == first) return first;
    --before;
  }
  return from;
}

template <std::ranges::bidirectional_range Records>
void write_table(WindowStack& window, Records& records) {
  RecordRow row;
  auto from = first_shown(window, records, row);
  if (from == std::ranges::begin(records)) {
    window.new_line();
    for (std::string_view line : heading_lines) {
      window.write_text(line);
      window.new_line();
    }
  } else {
    // A blank last row, as the row before `from` leaves it.
    window.set_cursor(window.rows() - 1, 0);
    window.new_line();
  }
  for (; from != std::ranges::end(records); ++from) row.write(window, *from);
  window.write_text(bottom_line);
  window.new_line();
}

}  // namespace

void show_passport_table(WindowStack& window, const RecordStore& store,
                         const TableSelection& selection) {
  if (selection.field) {
    auto listed = store.find_records_by_field(*selection.field, selection.value);
    write_table(window, listed);
  } else {
    auto listed = store.all_records();
    write_table(window, listed);
  }
}

}  // namespace avto
