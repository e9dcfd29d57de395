/*
 * Finds the item a typed character selects from two tables of first positions, filled item by item
 * or by joining a later index. A filled slot is never overwritten, so items must arrive in
 * increasing order for the first to win.
 */
#include "widgets/letter_index.h"

#include <algorithm>

#include "widgets/latin_case.h"

namespace avto {

namespace {

void note(int& slot, int k) {
  if (slot < 0) slot = k;
}

}  // namespace

void LetterIndex::add(int k, std::string_view item) {
  if (item.empty()) return;
  note(by_first_char_[static_cast<std::uint8_t>(item.front())], k);
  const auto capital = std::ranges::find_if(
      item, [](char ch) { return is_latin_capital(static_cast<std::uint8_t>(ch)); });
  if (capital != item.end()) note(by_capital_[static_cast<std::size_t>(*capital - 'A')], k);
}

void LetterIndex::join(const LetterIndex& later) {
  for (std::size_t i = 0; i < by_capital_.size(); ++i) note(by_capital_[i], later.by_capital_[i]);
  for (std::size_t i = 0; i < by_first_char_.size(); ++i)
    note(by_first_char_[i], later.by_first_char_[i]);
}

std::optional<int> LetterIndex::match(std::uint8_t ch) const {
  const std::uint8_t capital = upper_latin(ch);
  // Either case of a letter tries the capital's slot first; "q" looks under Q, then under items
  // beginning with "q".
  if (is_latin_capital(capital))
    if (const int k = by_capital_[static_cast<std::size_t>(capital - 'A')]; k != none) return k;
  if (const int k = by_first_char_[lower_latin(ch)]; k != none) return k;
  return std::nullopt;
}

}  // namespace avto
