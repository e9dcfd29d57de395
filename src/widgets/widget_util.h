#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/screen.h"
#include "platform/window_stack.h"

// The small list, character and attribute utilities of the pop-up menu.
// Integer minimum and maximum are std::min and std::max.
namespace avto {

// A menu's items, one per line, in display order; never copied.
using ItemList = std::span<const std::string_view>;

struct WindowSize {
  int height = 0;
  int width = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The larger of `start` and the length of every item.
int max_item_length(ItemList items, int start);

int list_length(ItemList items);

// The outer size of a window with this interior: 2 more each way with a
// frame (frame_attr != 0), the same without.
WindowSize framed_size(std::uint8_t frame_attr, int rows, int cols);

// Moves a requested top-left up and left, never down or right, until a
// window of this size ends on the 25 x 80 screen.
Position fit_on_screen(int row, int col, int height, int width);

// Each item as a field of `field_length` cells at column 0 of successive
// interior rows from `start_row`, cut or padded; the attributes stay.
void write_items(WindowStack& windows, int start_row, int field_length, ItemList items);

// Swaps the foreground and background colours, keeps the intensity bit and
// drops the blink bit: 7 gives 112, 23 gives 113.
std::uint8_t reverse_attr(std::uint8_t attr);

// Case conversion of the Latin letters only; every other byte, Cyrillic
// included, stays as it is.
std::uint8_t upper_latin(std::uint8_t ch);
std::uint8_t lower_latin(std::uint8_t ch);

// Whether the first Latin capital (A-Z) in `text` is `capital`; false when
// the text has none.
bool first_capital_is(std::uint8_t capital, std::string_view text);

// The first item whose first Latin capital is `capital`.
std::optional<int> find_by_first_capital(std::uint8_t capital, ItemList items);

// The first non-empty item that begins with `ch`.
std::optional<int> find_by_first_char(std::uint8_t ch, ItemList items);

}  // namespace avto
