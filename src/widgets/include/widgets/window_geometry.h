#pragma once

#include <cstdint>

#include "terminal/screen.h"

namespace avto {

struct WindowSize {
  int height = 0;
  int width = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The outer size of a window with this interior: 2 more each way with a
// frame (frame_attr != 0), the same without.
constexpr WindowSize framed_size(std::uint8_t frame_attr, int rows, int cols) {
  const int frame = frame_attr != 0 ? 2 : 0;
  return {rows + frame, cols + frame};
}

// Moves a requested top-left up and left, never down or right, until a
// window of this size ends on the 25 x 80 screen.
constexpr Position fit_on_screen(int row, int col, int height, int width) {
  return {row < screen_rows - height ? row : screen_rows - height,
          col < screen_cols - width ? col : screen_cols - width};
}

}  // namespace avto
