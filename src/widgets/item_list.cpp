/*
 * Measures a menu's items and looks one up by its first Latin capital or its first character. Both
 * lookups share one helper that returns an index from 0, so the earliest of several matching items
 * wins.
 */
#include "widgets/item_list.h"

#include <algorithm>

#include "widgets/latin_case.h"

namespace avto {

namespace {

std::optional<int> find_first(ItemList items, auto matches) {
  const auto it = std::ranges::find_if(items, matches);
  if (it == items.end()) return std::nullopt;
  return static_cast<int>(it - items.begin());
}

}  // namespace

int max_item_length(ItemList items, int start) {
  int longest = start;
  for (std::string_view item : items) longest = std::max(longest, static_cast<int>(item.size()));
  return longest;
}

int list_length(ItemList items) {
  return static_cast<int>(items.size());
}

bool first_capital_is(std::uint8_t capital, std::string_view text) {
  // Only the first capital counts, wherever it stands: "Save As" answers to S but not to A.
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
    // The empty check must come first, since front() of an empty view is undefined.
    return !item.empty() && static_cast<std::uint8_t>(item.front()) == ch;
  });
}

}  // namespace avto
