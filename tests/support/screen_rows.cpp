/*
 * Turns screen cells into UTF-8 strings that tests can compare. The interior functions add a
 * window's corner to the given position and pass it on to the functions for plain screen cells;
 * two of the row functions share one trimming step.
 */
#include "support/screen_rows.h"

#include "system/cp866.h"

namespace avto::test {

namespace {

std::string without_trailing_blanks(std::string text) {
  // In a text of blanks only, find_last_not_of gives npos, and adding 1 wraps to 0, so everything
  // is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::string row_utf8(const Screen& screen, int row) {
  return cp866_to_utf8(without_trailing_blanks(screen.row_text(row)));
}

std::string cells_utf8(const Screen& screen, int row, int col, int length) {
  std::string bytes;
  for (int c = col; c < col + length; ++c) bytes.push_back(static_cast<char>(screen.at(row, c).ch));
  return cp866_to_utf8(bytes);
}

std::string trimmed_cells(const Screen& screen, int row, int col, int length) {
  return without_trailing_blanks(cells_utf8(screen, row, col, length));
}

std::string interior_cells(const Screen& screen, int row, int col, int length, Interior interior) {
  // With the default interior, row 0 and column 0 are screen row 1 and column 1.
  return cells_utf8(screen, interior.top + row, interior.left + col, length);
}

std::string interior_row(const Screen& screen, int row, Interior interior) {
  return trimmed_cells(screen, interior.top + row, interior.left, interior.width);
}

}  // namespace avto::test
