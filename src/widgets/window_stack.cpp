#include "widgets/window_stack.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "system/fatal_error.h"

namespace avto {

namespace {

// Code page 866 single-line frame characters.
constexpr std::uint8_t frame_top_left = 0xDA;
constexpr std::uint8_t frame_top_right = 0xBF;
constexpr std::uint8_t frame_bottom_left = 0xC0;
constexpr std::uint8_t frame_bottom_right = 0xD9;
constexpr std::uint8_t frame_horizontal = 0xC4;
constexpr std::uint8_t frame_vertical = 0xB3;

constexpr int tab_width = 8;

// The bytes that output lays out instead of showing: a line feed ends the
// line, a tab moves on to the next stop and a carriage return is dropped.
constexpr bool is_layout_byte(std::uint8_t ch) {
  return ch == '\n' || ch == '\t' || ch == '\r';
}

// Copied as 16 bits: GCC keeps a two-byte struct that it fills with on the
// stack and reloads it for every block of cells, so that blanking the row a
// scroll brings up would cost as much as writing a table row.
void fill_cells(std::span<Cell> cells, Cell value) {
  static_assert(sizeof(Cell) == sizeof(std::uint16_t));
  const auto bits = std::bit_cast<std::uint16_t>(value);
  for (Cell& cell : cells) std::memcpy(static_cast<void*>(&cell), &bits, sizeof cell);
}

// Compared without adding, so that no size overflows.
bool fits_screen(const WindowRequest& s) {
  const int min_size = s.frame_attr != 0 ? 3 : 1;
  return s.top >= 0 && s.left >= 0 && s.top < screen_rows && s.left < screen_cols &&
         s.height >= min_size && s.width >= min_size && s.height <= screen_rows - s.top &&
         s.width <= screen_cols - s.left;
}

}  // namespace

WindowStack::WindowStack(Screen& screen) : screen_(screen) {
  // The background: the whole screen, no frame, spaces in attribute 7.
  windows_.push_back(Window{0,
                            background_attr,
                            {0, 0},
                            screen_rows,
                            screen_cols,
                            {0, 0},
                            {0, 0},
                            screen_rows,
                            screen_cols,
                            {}});
  for (int r = 0; r < screen_rows; ++r)
    for (int c = 0; c < screen_cols; ++c) screen_.at(r, c) = Cell{};
  show_cursor();
}

void WindowStack::open_window(const WindowRequest& request) {
  if (request.number < 1 || request.number > 127)
    throw FatalError(ErrorNumber::window_number_out_of_range, "open_window");
  if (!fits_screen(request)) throw FatalError(ErrorNumber::window_off_screen, "open_window");
  if (depth() >= max_windows) throw FatalError(ErrorNumber::too_many_windows, "open_window");

  const int frame = request.frame_attr != 0 ? 1 : 0;
  Window w{request.number,
           request.attr,
           {request.top + frame, request.left + frame},
           request.height - 2 * frame,
           request.width - 2 * frame,
           {0, 0},
           {request.top, request.left},
           request.height,
           request.width,
           {}};
  w.beneath.reserve(static_cast<std::size_t>(request.height) * request.width);
  for (int r = 0; r < request.height; ++r)
    for (int c = 0; c < request.width; ++c)
      w.beneath.push_back(screen_.at(request.top + r, request.left + c));
  windows_.push_back(std::move(w));

  if (frame) draw_frame(request);
  clear_window();
}

void WindowStack::draw_frame(const WindowRequest& s) {
  const std::uint8_t a = s.frame_attr;
  const int bottom = s.top + s.height - 1;
  const int right = s.left + s.width - 1;
  for (int c = s.left + 1; c < right; ++c) {
    screen_.at(s.top, c) = Cell{frame_horizontal, a};
    screen_.at(bottom, c) = Cell{frame_horizontal, a};
  }
  for (int r = s.top + 1; r < bottom; ++r) {
    screen_.at(r, s.left) = Cell{frame_vertical, a};
    screen_.at(r, right) = Cell{frame_vertical, a};
  }
  screen_.at(s.top, s.left) = Cell{frame_top_left, a};
  screen_.at(s.top, right) = Cell{frame_top_right, a};
  screen_.at(bottom, s.left) = Cell{frame_bottom_left, a};
  screen_.at(bottom, right) = Cell{frame_bottom_right, a};

  const std::string_view title =
      std::string_view(s.title).substr(0, static_cast<std::size_t>(s.width - 2));
  const int lead = (s.width - 1 - static_cast<int>(title.size())) / 2;
  for (std::size_t i = 0; i < title.size(); ++i)
    screen_.at(s.top, s.left + 1 + lead + static_cast<int>(i)) =
        Cell{static_cast<std::uint8_t>(title[i]), a};
}

void WindowStack::remove_window() {
  if (depth() == 0) throw FatalError(ErrorNumber::background_removed, "remove_window");
  const Window& w = current();
  auto saved = w.beneath.begin();
  for (int r = 0; r < w.outer_rows; ++r)
    for (int c = 0; c < w.outer_cols; ++c) screen_.at(w.outer.row + r, w.outer.col + c) = *saved++;
  windows_.pop_back();
  show_cursor();
}

void WindowStack::write_footer(std::string_view text) {
  const auto framed = std::ranges::find_if(
      windows_, [](const Window& candidate) { return candidate.outer_rows != candidate.rows; });
  if (framed == windows_.end()) return;
  const Window& w = *framed;
  const int bottom = w.outer.row + w.outer_rows - 1;
  const int first = w.outer.col + 2;
  const int end = w.outer.col + w.outer_cols - 2;
  const std::uint8_t a = screen_.at(bottom, w.outer.col).attr;
  for (int c = w.outer.col + 1; c <= end; ++c) {
    const std::size_t i = static_cast<std::size_t>(c - first);
    const bool in_text = c >= first && c < end && i < text.size();
    screen_.at(bottom, c) =
        Cell{in_text ? static_cast<std::uint8_t>(text[i]) : frame_horizontal, a};
  }
}

void WindowStack::clear_window() {
  Window& w = current();
  for (int r = 0; r < w.rows; ++r) blank_row_from(r, 0);
  w.cursor = {0, 0};
  show_cursor();
}

void WindowStack::set_cursor(int row, int col) {
  const Window& w = current();
  if (row < 0 || row >= w.rows || col < 0 || col >= w.cols)
    throw FatalError(ErrorNumber::position_outside_window, "set_cursor");
  current().cursor = {row, col};
  show_cursor();
}

void WindowStack::write_text(std::string_view text) {
  while (!text.empty()) {
    const std::size_t shown = put_run(text);
    text.remove_prefix(shown);
    if (shown == 0) {
      lay_out(static_cast<std::uint8_t>(text.front()));
      text.remove_prefix(1);
    }
  }
  show_cursor();
}

void WindowStack::write_char(std::uint8_t ch) {
  const char byte = static_cast<char>(ch);
  write_text(std::string_view(&byte, 1));
}

void WindowStack::write_integer(long value) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), value);
  write_text(std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
}

void WindowStack::new_line() {
  const Window& w = current();
  blank_row_from(w.cursor.row, w.cursor.col);
  carry_to_next_row();
  show_cursor();
}

void WindowStack::write_row_pieces(std::span<const RowPiece> pieces) {
  const int row = current().cursor.row;
  while (!pieces.empty()) {
    pieces = pieces.subspan(put_within_row(row, pieces));
    show_cursor();
    if (pieces.empty()) return;
    set_cursor(row, pieces.front().col);
    write_text(pieces.front().text);
    pieces = pieces.subspan(1);
  }
}

void WindowStack::write_field(int row, int col, int length, std::string_view text) {
  check_field(row, col, length, "write_field");
  for (int i = 0; i < length; ++i)
    cell(row, col + i).ch =
        i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i]) : ' ';
}

void WindowStack::set_field_attr(int row, int col, int length, std::uint8_t attr) {
  check_field(row, col, length, "set_field_attr");
  for (int i = 0; i < length; ++i) cell(row, col + i).attr = attr;
}

void WindowStack::put_cell(int row, int col, std::uint8_t ch) {
  check_field(row, col, 1, "put_cell");
  cell(row, col) = Cell{ch, current().attr};
}

void WindowStack::scroll_up() {
  const Window& w = current();
  screen_.scroll_up(w.origin.row, w.rows, w.origin.col, w.origin.col + w.cols);
  blank_row_from(w.rows - 1, 0);
  ++scrolls_;
}

Cell& WindowStack::cell(int row, int col) {
  const Window& w = current();
  return screen_.at(w.origin.row + row, w.origin.col + col);
}

// Cells of one interior row from `col`; the caller keeps them inside it.
std::span<Cell> WindowStack::interior_cells(int row, int col, int length) {
  const Window& w = current();
  return screen_.row(w.origin.row + row)
      .subspan(static_cast<std::size_t>(w.origin.col) + static_cast<std::size_t>(col),
               static_cast<std::size_t>(length));
}

void WindowStack::check_field(int row, int col, int length, const char* operation) const {
  const Window& w = current();
  if (row < 0 || row >= w.rows || col < 0 || col >= w.cols || length < 0 || length > w.cols - col)
    throw FatalError(ErrorNumber::position_outside_window, operation);
}

void WindowStack::blank_row_from(int row, int col) {
  const Window& w = current();
  fill_cells(interior_cells(row, col, w.cols - col), Cell{' ', w.attr});
}

// Writes the characters of `text` up to its first layout byte or the end of
// the cursor's row, whichever comes first, and moves the cursor past them;
// returns how many it wrote, 0 when the text starts with a layout byte.
std::size_t WindowStack::put_run(std::string_view text) {
  Window& w = current();
  const std::span<Cell> cells = interior_cells(w.cursor.row, w.cursor.col, w.cols - w.cursor.col);
  const std::size_t room = std::min(text.size(), cells.size());
  std::size_t n = 0;
  for (; n < room && !is_layout_byte(static_cast<std::uint8_t>(text[n])); ++n)
    cells[n] = Cell{static_cast<std::uint8_t>(text[n]), w.attr};
  w.cursor.col += static_cast<int>(n);
  if (w.cursor.col == w.cols) carry_to_next_row();
  return n;
}

// Writes the leading pieces that end before the row's last cell and hold no
// layout byte straight into its cells, the cursor following them; returns
// how many. A piece that holds one may be left partly written: those cells
// are the ones write_text writes first.
std::size_t WindowStack::put_within_row(int row, std::span<const RowPiece> pieces) {
  Window& w = current();
  const std::span<Cell> cells = interior_cells(row, 0, w.cols);
  const std::uint8_t attr = w.attr;
  std::size_t put = 0;
  for (const RowPiece& piece : pieces) {
    const int length = static_cast<int>(piece.text.size());
    if (piece.col < 0 || piece.col >= w.cols || length >= w.cols - piece.col) break;
    const std::span<Cell> field = cells.subspan(static_cast<std::size_t>(piece.col));
    for (std::size_t i = 0; i < piece.text.size(); ++i) {
      const auto ch = static_cast<std::uint8_t>(piece.text[i]);
      if (is_layout_byte(ch)) return put;
      field[i] = Cell{ch, attr};
    }
    w.cursor = {row, piece.col + length};
    ++put;
  }
  return put;
}

void WindowStack::lay_out(std::uint8_t ch) {
  Window& w = current();
  switch (ch) {
    case '\n':
      new_line();
      return;
    case '\t':
      do {
        cell(w.cursor.row, w.cursor.col) = Cell{' ', w.attr};
        advance();
      } while (w.cursor.col % tab_width != 0);
      return;
    default:  // '\r' is dropped
      return;
  }
}

// Moves the cursor one cell on: after the last column to the next row.
void WindowStack::advance() {
  Window& w = current();
  if (++w.cursor.col == w.cols) carry_to_next_row();
}

// Past the last row the interior scrolls up.
void WindowStack::carry_to_next_row() {
  Window& w = current();
  w.cursor.col = 0;
  if (w.cursor.row + 1 < w.rows)
    ++w.cursor.row;
  else
    scroll_up();
}

void WindowStack::show_cursor() {
  const Window& w = current();
  screen_.set_cursor({w.origin.row + w.cursor.row, w.origin.col + w.cursor.col});
}

}  // namespace avto
