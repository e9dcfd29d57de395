/*
 * Draws through row_start_, which maps each screen row to its offset in cells_, so scrolling
 * reorders offsets instead of copying rows. Comparison and text go through the checked accessors;
 * rotate_column_down uses offsets directly and relies on the range check in scroll_up.
 */
#include "terminal/screen.h"

#include <algorithm>

namespace avto {

void Screen::scroll_up(int first, int count, int left, int right) {
  if (first < 0 || count < 0 || first > screen_rows - count || left < 0 || left > right ||
      right > screen_cols)
    throw std::out_of_range("screen rows " + std::to_string(first) + " to " +
                            std::to_string(first + count) + ", columns " + std::to_string(left) +
                            " to " + std::to_string(right));
  if (count < 2) return;
  const std::span<std::uint16_t> starts =
      std::span(row_start_)
          .subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
  // With first 2 and count 3, the offsets 160, 240, 320 become 240, 320, 160: row 2 shows the old
  // row 3, and the old row 2 is last.
  std::ranges::rotate(starts, starts.begin() + 1);
  // Whole rows moved up, so the columns outside the window are turned back down by one.
  for (int col = 0; col < left; ++col) rotate_column_down(starts, col);
  for (int col = right; col < screen_cols; ++col) rotate_column_down(starts, col);
}

// The cell of the last of the rows goes to the first, each other one row
// down. A column the same in every row, as a frame's side is, stays.
void Screen::rotate_column_down(std::span<const std::uint16_t> starts, int col) {
  const auto cell = [&](std::uint16_t start) -> Cell& {
    return cells_[start + static_cast<std::size_t>(col)];
  };
  const Cell last = cell(starts.back());
  if (std::ranges::all_of(starts, [&](std::uint16_t start) { return cell(start) == last; })) return;
  // Runs from the bottom up, so each cell is read before it is overwritten.
  for (std::size_t i = starts.size() - 1; i > 0; --i) cell(starts[i]) = cell(starts[i - 1]);
  cell(starts.front()) = last;
}

void Screen::off_screen(int row, int col) {
  throw std::out_of_range("screen cell " + std::to_string(row) + ", " + std::to_string(col));
}

bool operator==(const Screen& a, const Screen& b) {
  if (a.cursor_ != b.cursor_) return false;
  for (int r = 0; r < screen_rows; ++r)
    if (!std::ranges::equal(a.row(r), b.row(r))) return false;
  return true;
}

std::string Screen::row_text(int row) const {
  std::string text(screen_cols, ' ');
  for (int col = 0; col < screen_cols; ++col) text[col] = static_cast<char>(at(row, col).ch);
  return text;
}

}  // namespace avto
