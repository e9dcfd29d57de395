#pragma once

#include <string>

#include "terminal/screen.h"

namespace avto::test {

// Screen text as UTF-8, for readable assertions.

// A screen row, trailing blanks removed.
std::string row_utf8(const Screen& screen, int row);
// Cells [col, col + length) of a row.
std::string cells_utf8(const Screen& screen, int row, int col, int length);
// The same cells, trailing blanks removed.
std::string trimmed_cells(const Screen& screen, int row, int col, int length);

// Where a framed window's interior starts on the screen, and how wide it is;
// by default that of a full-screen window.
struct Interior {
  int top = 1;
  int left = 1;
  int width = screen_cols - 2;
};

// Cells [col, col + length) of an interior row, counted from the interior's corner.
std::string interior_cells(const Screen& screen, int row, int col, int length,
                           Interior interior = {});
// A whole interior row, trailing blanks removed.
std::string interior_row(const Screen& screen, int row, Interior interior = {});

}  // namespace avto::test
