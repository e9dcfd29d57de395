#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/screen.h"

namespace avto {

// What open_window is asked for: the window's number, its attributes, its
// title and its outer rectangle, frame included.
struct WindowRequest {
  int number = 1;               // 1 to 127
  std::uint8_t attr = 7;        // interior
  std::uint8_t frame_attr = 0;  // 0: no frame and no title
  std::string_view title;       // read while the window opens, not kept
  int top = 0;
  int left = 0;
  int height = 1;  // outer size, frame included
  int width = 1;
};

// A window over the whole screen, frame included: the form of every command
// window.
constexpr WindowRequest full_screen_window(int number, std::uint8_t attr, std::uint8_t frame_attr,
                                           std::string_view title) {
  return {number, attr, frame_attr, title, 0, 0, screen_rows, screen_cols};
}

// Text written from a column of a row.
struct RowPiece {
  int col = 0;
  std::string_view text;
};

// The text window facility: a stack of windows over a blank background, all
// output going to the current (top) window. Positions passed to output,
// cursor and field operations are relative to the current window's interior.
class WindowStack final {
 public:
  static constexpr int max_windows = 32;  // besides the background

  explicit WindowStack(Screen& screen);

  void open_window(const WindowRequest& request);
  void remove_window();
  void clear_window();
  // Writes `text` on the bottom frame line of the first framed window (the
  // one the others open over), from its third column, as much as fits; the
  // rest of the line is frame again. Nothing when no window has a frame.
  void write_footer(std::string_view text);

  void set_cursor(int row, int col);
  Position get_cursor() const { return current().cursor; }

  void write_text(std::string_view text);
  void write_char(std::uint8_t ch);
  void write_integer(long value);
  void new_line();

  // Writes each piece from its column of the cursor's row, in turn, exactly
  // as set_cursor and write_text would; the row is the one the cursor is on
  // at the call, so that a piece carried past the window's last cell, which
  // scrolls the window, leaves the pieces after it on the new last row. The
  // pieces that fit the row go straight into its cells.
  void write_row_pieces(std::span<const RowPiece> pieces);

  void write_field(int row, int col, int length, std::string_view text);
  void set_field_attr(int row, int col, int length, std::uint8_t attr);

  // Interior size and attribute of the current window.
  int rows() const { return current().rows; }
  int cols() const { return current().cols; }
  std::uint8_t attr() const { return current().attr; }

  // Puts one character at an interior cell in the window's attribute, the
  // cursor staying; the line editor echoes through it.
  void put_cell(int row, int col, std::uint8_t ch);
  // Scrolls the interior up by one row, the new last row blank.
  void scroll_up();
  // How many times an interior has scrolled up so far, counting every
  // window: the lines a piece of output has fed.
  std::uint64_t scrolls() const { return scrolls_; }

  // Number of open windows besides the background.
  int depth() const { return static_cast<int>(windows_.size()) - 1; }
  int current_number() const { return current().number; }

  const Screen& screen() const { return screen_; }

 private:
  struct Window {
    int number;
    std::uint8_t attr;
    Position origin;  // absolute position of interior cell (0, 0)
    int rows;
    int cols;
    Position cursor;
    Position outer;  // absolute top-left of the whole rectangle
    int outer_rows;
    int outer_cols;
    std::vector<Cell> beneath;  // what the rectangle covered
  };

  Window& current() { return windows_.back(); }
  const Window& current() const { return windows_.back(); }
  Cell& cell(int row, int col);
  std::span<Cell> interior_cells(int row, int col, int length);
  void check_field(int row, int col, int length, const char* operation) const;
  void draw_frame(const WindowRequest& request);
  void blank_row_from(int row, int col);
  std::size_t put_run(std::string_view text);
  std::size_t put_within_row(int row, std::span<const RowPiece> pieces);
  void lay_out(std::uint8_t ch);
  void advance();
  void carry_to_next_row();
  void show_cursor();

  Screen& screen_;
  std::vector<Window> windows_;
  std::uint64_t scrolls_ = 0;
};

}  // namespace avto
