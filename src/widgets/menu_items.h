#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window_stack.h"
#include "widgets/item_list.h"

namespace avto {

// A menu's items as the menu reads them: by position, each text only when
// it is shown. The width and the item a typed character chooses are asked
// of the items, so that a list of millions can answer them without a pass
// over it for every key.
class MenuItems {
 public:
  virtual int count() const = 0;
  // Item k (from 0); `room` holds the text when it is made on demand.
  virtual std::string_view text(int k, std::string& room) const = 0;
  // The larger of `start` and the length of every item.
  virtual int longest(int start) const = 0;
  // The item a typed character chooses, as match_item_by_char finds it.
  virtual std::optional<int> match(std::uint8_t ch) const = 0;

 protected:
  ~MenuItems() = default;
};

// The item (from 0) that a typed character chooses: the first whose first
// Latin capital is the character made upper case, else the first that
// begins with the character made lower case. Only Latin letters change case.
std::optional<int> match_item_by_char(std::uint8_t ch, ItemList items);

// The items of a list in memory, looked through as they are asked for.
class ListItems final : public MenuItems {
 public:
  explicit ListItems(ItemList items) : items_(items) {}
  int count() const override { return list_length(items_); }
  std::string_view text(int k, std::string&) const override {
    return items_[static_cast<std::size_t>(k)];
  }
  int longest(int start) const override { return max_item_length(items_, start); }
  std::optional<int> match(std::uint8_t ch) const override {
    return match_item_by_char(ch, items_);
  }

 private:
  ItemList items_;
};

// Items [first, first + count) as fields of `field_length` cells at column 0
// of successive interior rows from `start_row`, cut or padded; the
// attributes stay.
void write_items(WindowStack& windows, int start_row, int field_length, const MenuItems& items,
                 int first, int count);

}  // namespace avto
