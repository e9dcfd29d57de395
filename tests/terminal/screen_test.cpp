/*
 * Checks the screen's cells, its block scroll, its comparison and its bounds. The tests fill a
 * screen with a pattern that tells neighbouring rows apart, scroll it, and work out for each cell
 * which row it must have come from. Scrolling turns the rows of the block round, the top one
 * reappearing at the bottom, so nothing is lost and enough scrolls restore the start.
 */
#include "terminal/screen.h"

#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <utility>

namespace avto {
namespace {

constexpr Cell frame_side{0xB3, 0x4F};

// Every cell differs from the cells of the rows above and below it, but for
// columns 0 and 79, which are a frame's sides: the same in every row.
Cell patterned(int row, int col) {
  if (col == 0 || col == screen_cols - 1) return frame_side;
  // Going down a row moves the character on by 7 modulo 26, so neighbouring rows cannot match. The
  // attribute's low four bits run from 1 to 15 and the column part adds at most 112, so the sum
  // stays within 127.
  return {static_cast<std::uint8_t>('A' + (row * 7 + col) % 26),
          static_cast<std::uint8_t>(1 + row % 15 + (col % 8) * 16)};
}

Screen patterned_screen() {
  Screen s;
  for (int r = 0; r < screen_rows; ++r)
    for (int c = 0; c < screen_cols; ++c) s.at(r, c) = patterned(r, c);
  s.set_cursor({3, 4});
  return s;
}

// A block covers rows first to first + count - 1 and columns left to right - 1; right itself is
// outside.
struct Block {
  int first, count, left, right;
};

// Where a cell of the screen after scroll_up(block) was before it.
int row_before(const Block& b, int row, int col) {
  const bool moved = row >= b.first && row < b.first + b.count && col >= b.left && col < b.right;
  if (!moved) return row;
  // For the block {6, 3, 11, 15}, rows 6 and 7 show what 7 and 8 held, and row 8 shows what 6
  // held. With one row the answer is that same row.
  return row + 1 < b.first + b.count ? row + 1 : b.first;
}

TEST(Screen, ScrollUpMovesTheColumnsOfTheRowsAndNothingElse) {
  struct Case {
    const char* name;
    Block block;
  };
  const Case cases[] = {
      {"the whole screen", {0, 25, 0, 80}},
      {"a full-screen window's interior", {1, 23, 1, 79}},
      {"a small window's interior", {6, 3, 11, 15}},
      {"one column", {2, 5, 40, 41}},
      {"two rows", {10, 2, 0, 80}},
      {"the last rows, up to the last column", {20, 5, 30, 80}},
      {"one row: nothing moves", {7, 1, 0, 80}},
      {"no columns: nothing moves", {4, 10, 20, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s = patterned_screen();
    s.scroll_up(c.block.first, c.block.count, c.block.left, c.block.right);
    for (int r = 0; r < screen_rows; ++r)
      for (int col = 0; col < screen_cols; ++col)
        ASSERT_EQ(s.at(r, col), patterned(row_before(c.block, r, col), col))
            << "row " << r << ", column " << col;
    EXPECT_EQ(s.cursor(), (Position{3, 4})) << "the cursor stays";
  }
}

TEST(Screen, RowsAreTheCellsWhereverTheyAreKept) {
  Screen s = patterned_screen();
  // A scroll of the whole screen followed by one of an inner block, so that row() and at() have to
  // agree after both kinds.
  s.scroll_up(0, 25, 0, 80);
  s.scroll_up(5, 10, 1, 79);
  for (int r = 0; r < screen_rows; ++r) {
    SCOPED_TRACE(r);
    const std::span<const Cell, screen_cols> row = std::as_const(s).row(r);
    for (int col = 0; col < screen_cols; ++col) EXPECT_EQ(row[col], s.at(r, col));
    EXPECT_EQ(&s.row(r)[7], &s.at(r, 7)) << "the row is the screen's own cells";
  }
}

TEST(Screen, ScreensCompareByWhatTheyShow) {
  Screen scrolled = patterned_screen();
  scrolled.scroll_up(0, 25, 0, 80);
  Screen written;
  // One scroll moves each row up by one, so row 0 takes pattern row 1 and row 24 takes pattern row
  // 0.
  for (int r = 0; r < screen_rows; ++r)
    for (int c = 0; c < screen_cols; ++c) written.at(r, c) = patterned((r + 1) % screen_rows, c);
  written.set_cursor({3, 4});
  EXPECT_EQ(scrolled, written) << "rows kept elsewhere, the same cells shown";

  // These 24 scrolls follow the one made above, which makes 25, a full turn of the 25 rows.
  for (int turn = 1; turn < screen_rows; ++turn) scrolled.scroll_up(0, 25, 0, 80);
  EXPECT_EQ(scrolled, patterned_screen()) << "25 scrolls of the whole screen bring it back";

  Screen one_cell = written;
  one_cell.at(24, 79).attr = 0x70;
  EXPECT_NE(one_cell, written);
  Screen cursor = written;
  cursor.set_cursor({3, 5});
  EXPECT_NE(cursor, written);
}

TEST(Screen, PlacesOffTheScreenAreFaults) {
  Screen s;
  EXPECT_THROW(s.at(25, 0), std::out_of_range);
  EXPECT_THROW(s.at(0, 80), std::out_of_range);
  EXPECT_THROW(s.row(-1), std::out_of_range);
  EXPECT_THROW(s.row(25), std::out_of_range);
  // A block may be empty, but it may not reach past an edge, have a negative count, or have its
  // right bound before its left, as in {0, 5, 40, 39}.
  const Block off_screen[] = {{-1, 2, 0, 80}, {24, 2, 0, 80}, {0, -1, 0, 80},
                              {0, 5, -1, 80}, {0, 5, 0, 81},  {0, 5, 40, 39}};
  for (const Block& b : off_screen) {
    SCOPED_TRACE(testing::Message()
                 << b.first << ", " << b.count << ", " << b.left << ", " << b.right);
    EXPECT_THROW(s.scroll_up(b.first, b.count, b.left, b.right), std::out_of_range);
  }
  // A refused scroll must throw before it moves any cell.
  EXPECT_EQ(s, Screen{});
}

}  // namespace
}  // namespace avto
