/*
 * Tries a typed character against capitals first, then initials, and copies a run of items into
 * window rows.
 */
#include "widgets/menu_items.h"

#include "widgets/latin_case.h"

namespace avto {

std::optional<int> match_item_by_char(std::uint8_t ch, ItemList items) {
  if (const std::optional<int> k = find_by_first_capital(upper_latin(ch), items)) return k;
  return find_by_first_char(lower_latin(ch), items);
}

void write_items(WindowStack& windows, int start_row, int field_length, const MenuItems& items,
                 int first, int count) {
  // Shared by all rows: each text is written before the next reuses it.
  std::string room;
  for (int i = 0; i < count; ++i)
    windows.write_field(start_row + i, 0, field_length, items.text(first + i, room));
}

}  // namespace avto
