#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "keys/key.h"
#include "widgets/console.h"
#include "widgets/item_list.h"
#include "widgets/key_reading.h"
#include "widgets/menu_items.h"

namespace avto {

// The pop-up menu: a framed window of items at (or moved up and left from)
// a requested screen position, a bar moved with the cursor keys, an item
// chosen with Enter, F10 or a typed character.
struct PopupMenu {
  int row = 0;
  int col = 0;
  std::uint8_t window_attr = 7;
  std::uint8_t frame_attr = 23;
  ItemList items;
  std::string_view title;
  int initial_choice = 1;

  // The chosen item's number from 1, or 0 after Esc; the menu window is gone
  // and the window beneath is current again. No value when the list is empty
  // (nothing was opened) or a key read failed (the menu window stays open).
  std::optional<int> run(Console& console) const;
  // The same over `shown` in place of `items`.
  std::optional<int> run(Console& console, const MenuItems& shown) const;
};

// A question asked at the place of `place` (its position, attributes and
// first bar) with items and title of its own; as PopupMenu::run.
std::optional<int> ask_at(Console& console, PopupMenu place, const MenuItems& items,
                          std::string_view title);
inline std::optional<int> ask_at(Console& console, PopupMenu place, ItemList items,
                                 std::string_view title) {
  return ask_at(console, place, ListItems(items), title);
}

// Every menu is window 81; menus are never nested.
inline constexpr int menu_window_number = 81;

// The menu always fits the screen. A list longer than the screen allows
// shows a slice of it that follows the bar, with marks on the right frame
// column: an up arrow (cp866 0x18) on the first interior row while items
// lie above the slice, a down arrow (0x19) on the last while items lie below.
// Items wider than the screen allows are cut on screen only.
inline constexpr std::uint8_t more_above_mark = 0x18;
inline constexpr std::uint8_t more_below_mark = 0x19;

enum class MenuState { cont, stop, selection, esc };

struct MenuStep {
  int cur = 0;
  MenuState state = MenuState::cont;
  friend bool operator==(const MenuStep&, const MenuStep&) = default;
};

// The reaction to one key with the bar on item `cur` (from 0): the bar's new
// item (-1 after Esc) and the new state. The bar stops at both ends.
MenuStep apply_menu_key(const Key& key, const MenuItems& items, int cur);
inline MenuStep apply_menu_key(const Key& key, ItemList items, int cur) {
  return apply_menu_key(key, ListItems(items), cur);
}

}  // namespace avto
