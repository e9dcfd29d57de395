/*
 * Checks the menu helpers for text-mode colours, window placement, list sizing, Latin letter case,
 * item lookup and item drawing. The pure functions are driven by tables or short literal lists,
 * with expected values written out by hand. Only the last test needs a console: it opens a window,
 * draws into it and reads back the screen cells.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/scripted_console.h"
#include "support/scripted_terminal.h"
#include "system/cp866.h"
#include "widgets/attribute.h"
#include "widgets/console.h"
#include "widgets/item_list.h"
#include "widgets/latin_case.h"
#include "widgets/menu_items.h"
#include "widgets/window_geometry.h"

namespace avto {
namespace {

// The low three bits of each half swap, bit 3 stays put and bit 7 is cleared. For example, 79 is
// 0x4F: background 4 and foreground 7 trade places, and the kept intensity bit turns 4 into C,
// giving 0x7C.
TEST(ReverseAttr, SwapsColoursKeepsIntensityDropsBlink) {
  const struct {
    int attr, reversed;
  } table[] = {
      {7, 112},     {23, 113}, {112, 7}, {0x0F, 0x78},  // bright white on black: intensity stays
      {0x8F, 0x78},                                     // blinking: blink dropped
      {0xF1, 0x17},  // blink with a light grey background: blink dropped
      {79, 0x7C},   {0, 0},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.attr);
    EXPECT_EQ(reverse_attr(static_cast<std::uint8_t>(row.attr)), row.reversed);
  }
}

// On the 25x80 screen the largest allowed origin is 25 - height, 80 - width. A 12x24 window asked
// for at row 20 therefore moves to row 13, while column 28 is below the limit of 56 and stays.
TEST(FitOnScreen, MovesOnlyUpAndLeft) {
  const struct {
    int row, col, height, width;
    Position fitted;
  } table[] = {
      {20, 28, 12, 24, {13, 28}},  // 10 framed items requested at row 20
      {5, 28, 11, 24, {5, 28}},    // the main menu
      {13, 56, 12, 24, {13, 56}},  // exactly at the limit
      {12, 55, 12, 24, {12, 55}}, {3, 70, 5, 24, {3, 56}},
      {24, 79, 3, 3, {22, 77}},   {5, 28, 25, 80, {0, 0}},  // the whole screen
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message()
                 << row.row << "," << row.col << " " << row.height << "x" << row.width);
    EXPECT_EQ(fit_on_screen(row.row, row.col, row.height, row.width), row.fitted);
  }
}

TEST(ListSizes, LengthsAndFramedSize) {
  const std::array<std::string_view, 3> items = {"ab", "", "abcd"};
  EXPECT_EQ(max_item_length(items, 0), 4);
  // The second argument acts as a lower bound: 18 beats the longest item, 4.
  EXPECT_EQ(max_item_length(items, 18), 18);
  EXPECT_EQ(max_item_length({}, 0), 0);
  EXPECT_EQ(list_length(items), 3);
  EXPECT_EQ(list_length({}), 0);
  // A nonzero first argument adds two rows and two columns for the frame; zero leaves the size
  // unchanged.
  EXPECT_EQ(framed_size(23, 9, 22), (WindowSize{11, 24}));
  EXPECT_EQ(framed_size(0, 9, 22), (WindowSize{9, 22}));
}

TEST(LatinCase, ConvertsOnlyLatinLetters) {
  const struct {
    int ch, upper, lower;
  } table[] = {
      {'a', 'A', 'a'},    {'z', 'Z', 'z'}, {'A', 'A', 'a'},    {'Z', 'Z', 'z'},
      {'`', '`', '`'},    {'{', '{', '{'}, {'@', '@', '@'},    {'[', '[', '['},
      {' ', ' ', ' '},    {'5', '5', '5'}, {0x80, 0x80, 0x80},  // А
      {0xA0, 0xA0, 0xA0},                                       // а
      {0xE0, 0xE0, 0xE0},                                       // р
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.ch);
    // The unsigned type keeps codes from 0x80 up positive, so they compare equal to the int values
    // in the table.
    const auto ch = static_cast<std::uint8_t>(row.ch);
    EXPECT_EQ(upper_latin(ch), row.upper);
    EXPECT_EQ(lower_latin(ch), row.lower);
  }
}

TEST(FirstCapital, LooksAtTheFirstLatinCapitalOnly) {
  EXPECT_TRUE(first_capital_is('A', "the Alpha"));
  EXPECT_TRUE(first_capital_is('A', "A"));
  EXPECT_FALSE(first_capital_is('A', "xBA"));
  EXPECT_FALSE(first_capital_is('A', "alpha"));
  EXPECT_FALSE(first_capital_is('A', ""));
  EXPECT_FALSE(first_capital_is(0x80, "А"_cp866)) << "a Cyrillic capital is not a Latin one";

  const std::array<std::string_view, 4> items = {"alpha", "xBA", "the Alpha", "Alpha"};
  // Index 3 matches too, but the lowest index wins; "xBA" is passed over because its first capital
  // is B.
  EXPECT_EQ(find_by_first_capital('A', items), 2);
  EXPECT_EQ(find_by_first_capital('B', items), 1);
  EXPECT_EQ(find_by_first_capital('C', items), std::nullopt);
}

TEST(FirstChar, SkipsEmptyItems) {
  const std::array<std::string_view, 4> items = {std::string_view{}, "  two", "abc", " x"};
  // Index 0 has no first character to read, and index 1 wins over the later " x".
  EXPECT_EQ(find_by_first_char(' ', items), 1);
  EXPECT_EQ(find_by_first_char('a', items), 2);
  EXPECT_EQ(find_by_first_char('A', items), std::nullopt);
  EXPECT_EQ(find_by_first_char('b', items), std::nullopt);
}

TEST(WriteItems, FillsFieldsAndLeavesAttributes) {
  test::ScriptedConsole run(test::ScriptedConsole::Start::blank);
  Console& console = run.console;
  // The window's top left cell is screen row 2, column 10, so its rows 1 and 2 are read back below
  // as screen rows 3 and 4.
  console.windows.open_window({5, 23, 0, "", 2, 10, 4, 6});
  // Recolours one row beforehand, so the two rows differ and any attribute written along with the
  // text would show up.
  console.windows.set_field_attr(1, 0, 6, 112);
  const std::array<std::string_view, 2> items = {"ab", "abcdefgh"};
  write_items(console.windows, 1, 5, ListItems(items), 0, 2);

  const Screen& s = console.screen;
  EXPECT_EQ(s.row_text(3).substr(10, 6), "ab    ");
  EXPECT_EQ(s.row_text(4).substr(10, 6), "abcde ") << "cut to the field, the sixth cell kept";
  for (int c = 10; c < 16; ++c) {
    EXPECT_EQ(s.at(3, c).attr, 112);
    EXPECT_EQ(s.at(4, c).attr, 23);
  }
  EXPECT_EQ(console.windows.get_cursor(), (Position{0, 0}));
}

}  // namespace
}  // namespace avto
