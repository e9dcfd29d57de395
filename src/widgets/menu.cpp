#include "widgets/menu.h"

#include <algorithm>

#include "widgets/attribute.h"
#include "widgets/window_geometry.h"

namespace avto {

namespace {

// An open menu window and the slice of the list it shows.
struct MenuWindow {
  int item_count = 0;
  int interior_width = 0;  // the bar's length, the field of each item
  int rows = 0;            // interior rows: the items on screen at once
  int first = 0;           // the item on interior row 0
  Position outer;          // absolute top-left of the window, frame included
  WindowSize size;         // frame included
  std::uint8_t frame_attr = 0;
};

// The window facility's single-line frame, put back where a mark goes.
constexpr std::uint8_t frame_vertical = 0xB3;

// The marks sit on the frame, outside the interior that field writes reach,
// so they go straight to the screen; removing the window restores those
// cells with the rest of its rectangle.
void draw_marks(Console& console, const MenuWindow& w) {
  if (w.frame_attr == 0) return;  // nowhere to put them
  const int col = w.outer.col + w.size.width - 1;
  const bool above = w.first > 0;
  const bool below = w.first + w.rows < w.item_count;
  console.screen.at(w.outer.row + 1, col) =
      Cell{above ? more_above_mark : frame_vertical, w.frame_attr};
  console.screen.at(w.outer.row + w.size.height - 2, col) =
      Cell{below ? more_below_mark : frame_vertical, w.frame_attr};
}

void show_slice(Console& console, const MenuWindow& w, const MenuItems& items) {
  write_items(console.windows, 0, w.interior_width, items, w.first, w.rows);
  draw_marks(console, w);
}

// Moves the slice as little as it takes to hold item `cur`; only a moved
// slice is written again.
void keep_in_view(Console& console, MenuWindow& w, const MenuItems& items, int cur) {
  const int first = std::clamp(w.first, cur - w.rows + 1, cur);
  if (first == w.first) return;
  w.first = first;
  show_slice(console, w, items);
}

// Sizes and places window 81 for the items and the title, opens it and
// writes the first slice of the items. No value, nothing opened, when the
// list is empty.
std::optional<MenuWindow> open_menu_window(Console& console, int row, int col,
                                           std::uint8_t window_attr, std::uint8_t frame_attr,
                                           const MenuItems& items, std::string_view title) {
  // The larger of the title's length plus 4 and the longest item's.
  const int width = items.longest(static_cast<int>(title.size()) + 4);
  const int item_count = items.count();
  if (item_count <= 0) return std::nullopt;
  const WindowSize wanted = framed_size(frame_attr, item_count, width);
  // Cut to the screen: a longer list scrolls in the window, wider items are cut.
  const WindowSize size{std::min(wanted.height, screen_rows), std::min(wanted.width, screen_cols)};
  const Position outer = fit_on_screen(row, col, size.height, size.width);
  console.windows.open_window({menu_window_number, window_attr, frame_attr, title, outer.row,
                               outer.col, size.height, size.width});
  const MenuWindow window{.item_count = item_count,
                          .interior_width = console.windows.cols(),
                          .rows = console.windows.rows(),
                          .first = 0,
                          .outer = outer,
                          .size = size,
                          .frame_attr = frame_attr};
  show_slice(console, window, items);
  return window;
}

// Reads keys while the state is `cont`, the bar on item `cur`. The chosen
// number from 1, or 0 after Esc; no value when a key read fails, the menu
// window then left open.
std::optional<int> run_menu_loop(Console& console, MenuWindow& window, MenuState state, int cur,
                                 std::uint8_t window_attr, const MenuItems& items) {
  WindowStack& windows = console.windows;
  while (state == MenuState::cont) {
    keep_in_view(console, window, items, cur);
    const int line = cur - window.first;
    windows.set_field_attr(line, 0, window.interior_width, reverse_attr(window_attr));
    windows.set_cursor(line, 0);
    const std::optional<Key> key = console.keyboard.read_key();
    if (!key) return std::nullopt;
    windows.set_field_attr(line, 0, window.interior_width, window_attr);
    const MenuStep step = apply_menu_key(*key, items, cur);
    cur = step.cur;
    state = step.state;
  }
  return cur + 1;  // 0 after Esc, which leaves cur at -1
}

}  // namespace

std::optional<int> ask_at(Console& console, PopupMenu place, const MenuItems& items,
                          std::string_view title) {
  place.title = title;
  return place.run(console, items);
}

std::optional<int> PopupMenu::run(Console& console) const {
  return run(console, ListItems(items));
}

std::optional<int> PopupMenu::run(Console& console, const MenuItems& shown) const {
  std::optional<MenuWindow> window =
      open_menu_window(console, row, col, window_attr, frame_attr, shown, title);
  if (!window) return std::nullopt;
  const int cur = std::min(window->item_count - 1, std::max(initial_choice - 1, 0));
  const std::optional<int> choice =
      run_menu_loop(console, *window, MenuState::cont, cur, window_attr, shown);
  if (!choice) return std::nullopt;
  console.windows.remove_window();
  return choice;
}

MenuStep apply_menu_key(const Key& key, const MenuItems& items, int cur) {
  using enum Key::Kind;
  const int last = items.count() - 1;
  switch (key.kind()) {
    case esc:
      return {-1, MenuState::esc};
    case fkey:
      if (key.value() == 10) return {cur, MenuState::stop};
      break;
    case char_:
      if (const std::optional<int> k = items.match(key.value())) return {*k, MenuState::selection};
      break;
    case cr:
      return {cur, MenuState::selection};
    case up:
      return {cur > 0 ? cur - 1 : cur, MenuState::cont};
    case down:
      return {cur < last ? cur + 1 : cur, MenuState::cont};
    case end:
    case pgdn:
      return {last, MenuState::cont};
    case home:
    case pgup:
      return {0, MenuState::cont};
    default:
      break;
  }
  return {cur, MenuState::cont};
}

}  // namespace avto
