/*
 * Stateless helpers that measure item lists, work out a window's outer size and position, recolour
 * attributes and search items by letter. The outer size, frame included, is what fit_on_screen
 * needs. The searches compare bytes exactly, so the caller converts the case first.
 */
#include "widgets/widget_util.h"

#include <algorithm>

namespace avto {

namespace {

bool is_latin_capital(std::uint8_t ch) {
  return ch >= 'A' && ch <= 'Z';
}
bool is_latin_small(std::uint8_t ch) {
  return ch >= 'a' && ch <= 'z';
}

constexpr int latin_case_offset = 'a' - 'A';

std::optional<int> find_first(ItemList items, auto matches) {
  const auto it = std::ranges::find_if(items, matches);
  if (it == items.end()) return std::nullopt;
  return static_cast<int>(it - items.begin());
}

}  // namespace

// An empty list gives `start` back.
int max_item_length(ItemList items, int start) {
  int longest = start;
  for (std::string_view item : items) longest = std::max(longest, static_cast<int>(item.size()));
  return longest;
}

int list_length(ItemList items) {
  return static_cast<int>(items.size());
}

WindowSize framed_size(std::uint8_t frame_attr, int rows, int cols) {
  const int frame = frame_attr != 0 ? 2 : 0;
  return {rows + frame, cols + frame};
}

// With height 10 the last usable row is 25 - 10 = 15, so row 20 becomes 15. A size beyond the
// screen would give a negative position.
Position fit_on_screen(int row, int col, int height, int width) {
  return {row < screen_rows - height ? row : screen_rows - height,
          col < screen_cols - width ? col : screen_cols - width};
}

void write_items(WindowStack& windows, int start_row, int field_length, ItemList items) {
  int row = start_row;
  for (std::string_view item : items) windows.write_field(row++, 0, field_length, item);
}

std::uint8_t reverse_attr(std::uint8_t attr) {
  // For 30 (colours 6 on 1, intensity set): 96 + 1 + 8 = 105.
  return static_cast<std::uint8_t>(((attr & 7) << 4) + ((attr & 112) >> 4) + (attr & 8));
}

std::uint8_t upper_latin(std::uint8_t ch) {
  return is_latin_small(ch) ? static_cast<std::uint8_t>(ch - latin_case_offset) : ch;
}

std::uint8_t lower_latin(std::uint8_t ch) {
  return is_latin_capital(ch) ? static_cast<std::uint8_t>(ch + latin_case_offset) : ch;
}

// Later capitals do not count: "aBC" matches B but not C.
bool first_capital_is(std::uint8_t capital, std::string_view text) {
  const auto it = std::ranges::find_if(
      text, [](char ch) { return is_latin_capital(static_cast<std::uint8_t>(ch)); });
  return it != text.end() && static_cast<std::uint8_t>(*it) == capital;
}

std::optional<int> find_by_first_capital(std::uint8_t capital, ItemList items) {
  return find_first(items,
                    [capital](std::string_view item) { return first_capital_is(capital, item); });
}

std::optional<int> find_by_first_char(std::uint8_t ch, ItemList items) {
  return find_first(items, [ch](std::string_view item) {
    // The empty test must come first, as front() is undefined on an empty view.
    return !item.empty() && static_cast<std::uint8_t>(item.front()) == ch;
  });
}

}  // namespace avto
