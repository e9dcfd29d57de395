#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/console.h"
#include "widgets/key.h"
#include "widgets/widget_util.h"

namespace avto {

// The pop-up menu: a framed window of items at (or moved up and left from)
// a requested screen position, a bar moved with the cursor keys, an item
// chosen with Enter, F10 or a typed character.
struct PopupMenu {
  int row = 0;
  int col = 0;
  std::uint8_t window_attr = 7;
  std::uint8_t frame_attr = 23;
  std::span<const std::string_view> items;
  std::string_view title;
  int initial_choice = 1;

  // The chosen item's number from 1, or 0 after Esc; the menu window is gone
  // and the window beneath is current again. No value when the list is empty
  // (nothing was opened) or a key read failed (the menu window stays open).
  std::optional<int> run(Console& console) const;
};

// Every menu is window 81; menus are never nested.
inline constexpr int menu_window_number = 81;

// The menu always fits the screen. A list longer than the screen allows
// shows a slice of it that follows the bar, with marks on the right frame
// column: an up arrow (cp866 0x18) on the first interior row while items
// lie above the slice, a down arrow (0x19) on the last while items lie below.
// Items wider than the screen allows are cut on screen only.
inline constexpr std::uint8_t more_above_mark = 0x18;
inline constexpr std::uint8_t more_below_mark = 0x19;

// An open menu window and the slice of the list it shows.
struct MenuWindow {
  int n = 0;        // number of items
  int wi = 0;       // interior width: the bar's length, the field of each item
  int rows = 0;     // interior rows: the items on screen at once
  int first = 0;    // the item on interior row 0
  Position outer;   // absolute top-left of the window, frame included
  WindowSize size;  // frame included
  std::uint8_t frame_attr = 0;
};

enum class MenuState { cont, stop, selection, esc };

struct MenuStep {
  int cur = 0;
  MenuState state = MenuState::cont;
  friend bool operator==(const MenuStep&, const MenuStep&) = default;
};

// Sizes and places window 81 for the items and the title, opens it and
// writes the first slice of the items. No value, nothing opened, when the
// list is empty.
std::optional<MenuWindow> open_menu_window(Console& console, int row, int col,
                                           std::uint8_t window_attr, std::uint8_t frame_attr,
                                           ItemList items, std::string_view title);

// Reads keys while the state is `cont`, the bar on item `cur`. The chosen
// number from 1, or 0 after Esc; no value when a key read fails, the menu
// window then left open.
std::optional<int> run_menu_loop(Console& console, MenuWindow& window, MenuState state, int cur,
                                 std::uint8_t window_attr, ItemList items);

// The reaction to one key with the bar on item `cur` (from 0): the bar's new
// item (-1 after Esc) and the new state. The bar stops at both ends.
MenuStep apply_menu_key(const Key& key, ItemList items, int cur);

// The item (from 0) that a typed character chooses: the first whose first
// Latin capital is the character made upper case, else the first that
// begins with the character made lower case. Only Latin letters change case.
std::optional<int> match_item_by_char(std::uint8_t ch, ItemList items);

}  // namespace avto
