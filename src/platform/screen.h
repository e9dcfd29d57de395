#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
class Screen {
 public:
  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
  Cell& at(int row, int col) { return cells_[index(row, col)]; }

  // The characters of one row, 80 bytes.
  std::string row_text(int row) const;

  // Absolute position of the visible cursor.
  Position cursor() const { return cursor_; }
  void set_cursor(Position p) { cursor_ = p; }

  friend bool operator==(const Screen&, const Screen&) = default;

 private:
  // Every cell is addressed through here: a position off the screen is a
  // fault of the program, never a cell of another row.
  static std::size_t index(int row, int col) {
    if (row < 0 || row >= screen_rows || col < 0 || col >= screen_cols)
      throw std::out_of_range("screen cell " + std::to_string(row) + ", " + std::to_string(col));
    return static_cast<std::size_t>(row * screen_cols + col);
  }

  std::array<Cell, screen_rows * screen_cols> cells_{};
  Position cursor_{};
};

}  // namespace avto
