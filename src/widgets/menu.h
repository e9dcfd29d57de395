#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/console.h"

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

}  // namespace avto
