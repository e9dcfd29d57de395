#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace avto {

inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 80;
inline constexpr std::uint8_t background_attr = 7;

// One text-mode cell: a code page 866 byte and a colour attribute byte
// (foreground bits 0-2, intensity bit 3, background bits 4-6, blink bit 7).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = background_attr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Position {
  int row = 0;
  int col = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// The 80 x 25 screen the program draws into; the terminal backend copies it out.
class Screen final {
 public:
  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
  Cell& at(int row, int col) { return cells_[index(row, col)]; }

  // The cells of one row: whole rows are written as runs of cells.
  std::span<Cell, screen_cols> row(int r) {
    return std::span<Cell, screen_cols>(&cells_[index(r, 0)], screen_cols);
  }
  std::span<const Cell, screen_cols> row(int r) const {
    return std::span<const Cell, screen_cols>(&cells_[index(r, 0)], screen_cols);
  }

  // Moves the cells of columns [left, right) of rows [first + 1, first +
  // count) up by one row and those of row `first` to the last row; the other
  // columns stay. The rows change places instead of their cells being
  // copied, and only the cells beside the columns are moved back: a table
  // scrolls its window once for every record it lists.
  void scroll_up(int first, int count, int left, int right);

  // The characters of one row, 80 bytes.
  std::string row_text(int row) const;

  // Absolute position of the visible cursor.
  Position cursor() const { return cursor_; }
  void set_cursor(Position p) { cursor_ = p; }

  // Screens are equal when they show the same, wherever their rows are kept.
  friend bool operator==(const Screen& a, const Screen& b);

 private:
  // Every cell is addressed through here: a position off the screen is a
  // fault of the program, never a cell of another row.
  static void check(int row, int col) {
    if (row < 0 || row >= screen_rows || col < 0 || col >= screen_cols) off_screen(row, col);
  }
  // Out of line, so that every cell access stays small.
  [[noreturn]] static void off_screen(int row, int col);
  void rotate_column_down(std::span<const std::uint16_t> starts, int col);
  std::size_t index(int row, int col) const {
    check(row, col);
    return row_start_[static_cast<std::size_t>(row)] + static_cast<std::size_t>(col);
  }

  std::array<Cell, screen_rows * screen_cols> cells_{};
  // Where in cells_ each row starts.
  std::array<std::uint16_t, screen_rows> row_start_ = [] {
    std::array<std::uint16_t, screen_rows> starts{};
    for (int r = 0; r < screen_rows; ++r)
      starts[static_cast<std::size_t>(r)] = static_cast<std::uint16_t>(r * screen_cols);
    return starts;
  }();
  Position cursor_{};
};

}  // namespace avto
