#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace avto {

// A menu's items, one per line, in display order; never copied.
using ItemList = std::span<const std::string_view>;

// The larger of `start` and the length of every item.
int max_item_length(ItemList items, int start);

int list_length(ItemList items);

// Whether the first Latin capital (A-Z) in `text` is `capital`; false when
// the text has none.
bool first_capital_is(std::uint8_t capital, std::string_view text);

// The first item whose first Latin capital is `capital`.
std::optional<int> find_by_first_capital(std::uint8_t capital, ItemList items);

// The first non-empty item that begins with `ch`.
std::optional<int> find_by_first_char(std::uint8_t ch, ItemList items);

}  // namespace avto
