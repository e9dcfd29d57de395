#include "widgets/letter_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/parallel_for.h"
#include "widgets/menu_items.h"

namespace avto {
namespace {

// A list long enough to be summarised in slices on several cores, with the
// items a character finds placed in late slices, at slice edges and once
// before a capital that wins over them.
std::vector<std::string> long_list() {
  std::vector<std::string> items(140'000, "1234");
  items[0] = "";
  items[5] = "kilo";
  items[69'999] = "no capital here";
  items[70'000] = "mike K";
  items[100'000] = "Zulu";
  items[139'999] = "last X";
  items[139'998] = std::string(300, 'w');
  items[120'000] = "\x8a\x88\x8c";  // Cyrillic, compared as it is
  return items;
}

TEST(LetterIndex, AnswersEveryCharacterAsTheWholeListDoes) {
  const std::vector<std::string> texts = long_list();
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  const ItemList items = views;
  const LetterIndex letters = summarise<LetterIndex>(
      static_cast<int>(items.size()), [&](int first, int last, LetterIndex& part) {
        for (int k = first; k < last; ++k) part.add(k, items[static_cast<std::size_t>(k)]);
      });

  // What the list holds, and what it does not.
  for (const char ch : std::string_view("kKmMnNzZlLxXwWyY1!q \x8a\x88\xad"))
    EXPECT_EQ(letters.match(static_cast<std::uint8_t>(ch)),
              match_item_by_char(static_cast<std::uint8_t>(ch), items))
        << "character " << ch;
}

TEST(LetterIndex, OfNoItemsMatchesNothing) {
  const LetterIndex letters = summarise<LetterIndex>(0, [](int, int, LetterIndex&) {});
  for (int ch = 0; ch < 256; ++ch)
    EXPECT_EQ(letters.match(static_cast<std::uint8_t>(ch)), std::nullopt);
}

}  // namespace
}  // namespace avto
