#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace avto {

// The first item of each first Latin capital and of each first character
// in a list: enough to answer every typed character as match_item_by_char
// would, without going over the list again. Its size does not grow with
// the list.
class LetterIndex final {
 public:
  // Items are added in increasing order of k.
  void add(int k, std::string_view item);
  // Takes in the index of items that all come after these.
  void join(const LetterIndex& later);

  std::optional<int> match(std::uint8_t ch) const;

 private:
  static constexpr int none = -1;
  template <std::size_t n>
  static constexpr std::array<int, n> no_items() {
    std::array<int, n> slots{};
    slots.fill(none);
    return slots;
  }
  std::array<int, 26> by_capital_ = no_items<26>();
  std::array<int, 256> by_first_char_ = no_items<256>();
};

}  // namespace avto
