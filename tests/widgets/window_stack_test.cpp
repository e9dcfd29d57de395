/*
 * Drives a stack of text windows that draws on a Screen, then compares cells, attributes and both
 * cursors: the one counted inside the window and the visible one counted on the screen. The
 * Windows fixture supplies a blank screen with a stack over it, and its derived fixtures open one
 * known window before each test. Table tests that need a fresh start for each case build their own
 * pair instead. Failing calls run inside fatal_number, which turns the fatal error into a number
 * to compare, with 0 for none.
 */
#include "widgets/window_stack.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/fatal.h"
#include "support/screen_rows.h"
#include "support/scripted_terminal.h"
#include "system/cp866.h"

namespace avto {
namespace {

using test::cells_utf8;
using test::fatal_number;
using test::row_utf8;

class Windows : public testing::Test {
 protected:
  // The attributes of cells [col, col + length) of a screen row.
  std::string attrs(int row, int col, int length) const {
    // Attributes are packed one byte per cell, so that a whole run can be compared with a string
    // literal and a failure shows every cell.
    std::string out;
    for (int c = col; c < col + length; ++c)
      out.push_back(static_cast<char>(screen.at(row, c).attr));
    return out;
  }

  // The screen must be declared before the stack: members are constructed in declaration order,
  // and the stack is given this screen when it is constructed.
  Screen screen;
  WindowStack windows{screen};
};

TEST_F(Windows, StartsAsABlankBackground) {
  EXPECT_EQ(screen, Screen{});
  // The background is not counted in the depth, yet it can be written to and measured like a
  // window.
  EXPECT_EQ(windows.depth(), 0);
  EXPECT_EQ(windows.rows(), 25);
  EXPECT_EQ(windows.cols(), 80);
}

TEST_F(Windows, TitleIsCentredByTheLineCharactersBeforeIt) {
  struct Case {
    const char* name;
    int width;
    std::string title;
    std::string top_line;
  };
  // The frame leaves width - 2 cells for the title, and when the line characters left over are odd
  // in number the extra one goes on the left. For "ABCDE" in width 10, 8 - 5 = 3 are left, so two
  // come before the title and one after.
  const Case cases[] = {
      {"even title, even width", 10, "ABCD", "┌──ABCD──┐"},
      {"odd title, even width", 10, "ABCDE", "┌──ABCDE─┐"},
      {"even title, odd width", 11, "ABCD", "┌───ABCD──┐"},
      {"odd title, odd width", 11, "ABC", "┌───ABC───┐"},
      {"title one short of the room", 6, "ABC", "┌─ABC┐"},
      {"title cut to width - 2", 6, "ABCDEFGH", "┌ABCD┐"},
      {"title cut in a narrowest frame", 3, "XYZ", "┌X┐"},
      {"no title", 5, "", "┌───┐"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    WindowStack w(s);
    w.open_window({5, 0x17, 0x1A, c.title, 2, 3, 4, c.width});
    EXPECT_EQ(cells_utf8(s, 2, 3, c.width), c.top_line);
    EXPECT_EQ(s.at(2, 2), Cell{}) << "nothing left of the frame";
    EXPECT_EQ(s.at(2, 3 + c.width), Cell{}) << "nothing right of the frame";
    for (int col = 3; col < 3 + c.width; ++col)
      EXPECT_EQ(s.at(2, col).attr, 0x1A) << "column " << col;
  }
}

TEST_F(Windows, MainWindowTitleInCodePage866) {
  // The title has to be in code page 866, where each letter is one byte, so that its length in
  // bytes equals its length in cells. Its 32 characters leave 78 - 32 = 46 line characters, 23 on
  // each side.
  windows.open_window(
      {1, 7, 23, std::string(" ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ "_cp866), 0, 0, 25, 80});
  std::string line;
  for (int i = 0; i < 23; ++i) line += "─";
  EXPECT_EQ(row_utf8(screen, 0), "┌" + line + " ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ " + line + "┐");
}

TEST_F(Windows, FramedWindowDrawsFrameAndClearsInterior) {
  // The text is written on the background first, so the window covers its columns 2 to 7, and the
  // letters on both sides show whether drawing stayed within the rectangle.
  windows.write_text("under the window");
  windows.open_window({3, 0x30, 0x4F, "T", 0, 2, 4, 6});
  EXPECT_EQ(cells_utf8(screen, 0, 2, 6), "┌──T─┐");
  EXPECT_EQ(cells_utf8(screen, 1, 2, 6), "│    │");
  EXPECT_EQ(cells_utf8(screen, 2, 2, 6), "│    │");
  EXPECT_EQ(cells_utf8(screen, 3, 2, 6), "└────┘");
  EXPECT_EQ(attrs(1, 2, 6), "\x4f\x30\x30\x30\x30\x4f");
  EXPECT_EQ(attrs(3, 2, 6), std::string(6, 0x4F));
  EXPECT_EQ(cells_utf8(screen, 0, 0, 2), "un") << "cells beside the window stay";
  EXPECT_EQ(cells_utf8(screen, 0, 8, 8), "e window");
  // Once the window is open, sizes and cursor positions refer to its interior: 4 by 6 with a frame
  // leaves 2 by 4.
  EXPECT_EQ(windows.rows(), 2);
  EXPECT_EQ(windows.cols(), 4);
  EXPECT_EQ(windows.get_cursor(), (Position{0, 0}));
  EXPECT_EQ(screen.cursor(), (Position{1, 3})) << "the visible cursor at interior (0, 0)";
  EXPECT_EQ(windows.current_number(), 3);
}

TEST_F(Windows, FrameAttributeZeroMeansNoFrameAndNoTitle) {
  // Three full rows of marks surround the two-row window, so a stray frame or title cell would
  // replace a '#' beside or below it.
  windows.write_text(std::string(80 * 3, '#'));
  windows.open_window({4, 0x5E, 0, "Title", 0, 10, 2, 5});
  EXPECT_EQ(cells_utf8(screen, 0, 9, 7), "#     #");
  EXPECT_EQ(cells_utf8(screen, 1, 9, 7), "#     #");
  EXPECT_EQ(cells_utf8(screen, 2, 9, 7), "#######");
  EXPECT_EQ(attrs(0, 10, 5), std::string(5, 0x5E));
  EXPECT_EQ(windows.rows(), 2);
  EXPECT_EQ(windows.cols(), 5);
  EXPECT_EQ(screen.cursor(), (Position{0, 10}));
  // Without a frame the whole 2 by 5 rectangle is interior, so the sixth character wraps to the
  // second row.
  windows.write_text("abcdef");
  EXPECT_EQ(cells_utf8(screen, 0, 10, 5), "abcde");
  EXPECT_EQ(cells_utf8(screen, 1, 10, 5), "f    ");
}

TEST_F(Windows, RemovalRestoresOverlappedWindowsCellForCell) {
  windows.open_window({1, 7, 23, "main", 0, 0, 25, 80});
  windows.write_text("main window text");
  windows.set_cursor(5, 7);
  // Comparing whole Screen values covers the visible cursor as well as the cells, so each snapshot
  // is taken after the last write and cursor move in that window.
  const Screen before_b = screen;

  windows.open_window({2, 0x30, 0x4F, "B", 3, 10, 10, 30});
  windows.write_text("bbb");
  // Changing attributes without changing characters makes the later comparison fail if only the
  // characters were restored.
  windows.set_field_attr(1, 0, 28, 0x1E);
  const Screen before_c = screen;

  windows.open_window({3, 0x5E, 0, "", 8, 30, 6, 20});  // over B's right edge and main
  // The window holds 120 cells, so 200 characters also make it scroll. None of that may reach what
  // is kept of the windows below.
  windows.write_text(std::string(200, 'c'));
  windows.remove_window();
  EXPECT_EQ(screen, before_c) << "cells and visible cursor of B as they were";
  EXPECT_EQ(windows.current_number(), 2);
  EXPECT_EQ(windows.get_cursor(), (Position{0, 3}));
  // Writing after the removal shows that B's own cursor and attribute came back too, not just its
  // picture. B's interior starts at screen (4, 11), so column 3 is screen column 14.
  windows.write_text("B");
  EXPECT_EQ(screen.at(4, 14), (Cell{'B', 0x30})) << "output goes on at B's cursor in B's attribute";

  windows.remove_window();
  EXPECT_EQ(screen, before_b);
  EXPECT_EQ(windows.current_number(), 1);
  // The main window's cursor was left at (5, 7), which its frame shifts to screen (6, 8).
  windows.write_char('!');
  EXPECT_EQ(screen.at(6, 8), (Cell{'!', 7}));

  windows.remove_window();
  EXPECT_EQ(screen, Screen{}) << "the blank background, cursor at the top left";
  EXPECT_EQ(windows.depth(), 0);
}

class SmallWindow : public Windows {
 protected:
  // A framed window whose interior is 3 rows of 4 columns at screen (6, 11).
  SmallWindow() { windows.open_window({2, 0x17, 0x1A, "", 5, 10, 5, 6}); }

  // The position 6, 11 and width 4 repeat the rectangle opened in the constructor, so the two must
  // be changed together.
  std::string interior(int row) const {
    return test::interior_cells(screen, row, 0, 4, {6, 11, 4});
  }
};

// The cursor moves to the next row as soon as the last column is filled, without waiting for
// another character. Callers can therefore never find it past the right edge.
TEST_F(SmallWindow, WritingTheLastColumnWrapsAtOnce) {
  windows.write_text("abcd");
  EXPECT_EQ(interior(0), "abcd");
  EXPECT_EQ(windows.get_cursor(), (Position{1, 0}));
  EXPECT_EQ(screen.cursor(), (Position{7, 11}));
  windows.write_text("ef");
  EXPECT_EQ(interior(1), "ef  ");
  EXPECT_EQ(windows.get_cursor(), (Position{1, 2}));
}

TEST_F(SmallWindow, WritingTheBottomRightCellScrollsAtOnce) {
  // Eleven characters leave just the bottom right cell free, so the next one both fills the
  // interior and scrolls it.
  windows.write_text("abcdefghijk");
  EXPECT_EQ(windows.get_cursor(), (Position{2, 3}));
  // Row 1 is coloured before the scroll so that the colour can be followed up to row 0.
  windows.set_field_attr(1, 0, 4, 0x4F);
  windows.write_char('l');
  EXPECT_EQ(interior(0), "efgh");
  EXPECT_EQ(interior(1), "ijkl");
  EXPECT_EQ(interior(2), "    ");
  EXPECT_EQ(attrs(6, 11, 4), std::string(4, 0x4F)) << "cells move with their attributes";
  EXPECT_EQ(attrs(8, 11, 4), std::string(4, 0x17)) << "the new row in the window's attribute";
  EXPECT_EQ(windows.get_cursor(), (Position{2, 0}));
  EXPECT_EQ(screen.cursor(), (Position{8, 11}));
  EXPECT_EQ(cells_utf8(screen, 5, 10, 6), "┌────┐") << "the frame does not scroll";
  EXPECT_EQ(cells_utf8(screen, 7, 10, 6), "│ijkl│");
  EXPECT_EQ(cells_utf8(screen, 9, 10, 6), "└────┘");
}

TEST_F(SmallWindow, NewLineBlanksTheRestOfTheRow) {
  windows.write_text("abcdef");
  windows.set_field_attr(0, 0, 4, 0x4F);
  // Going back to column 1 of a full row makes the blanking visible: 'a' lies before the cursor
  // and keeps its colour, while the three cells from the cursor on are cleared.
  windows.set_cursor(0, 1);
  windows.new_line();
  EXPECT_EQ(interior(0), "a   ");
  EXPECT_EQ(attrs(6, 11, 4), "\x4f\x17\x17\x17") << "blanks in the window's attribute";
  EXPECT_EQ(interior(1), "ef  ") << "the next row is left alone";
  EXPECT_EQ(windows.get_cursor(), (Position{1, 0}));
}

TEST_F(SmallWindow, NewLineOnTheBottomRowScrolls) {
  // Each line feed here moves down one row without scrolling, which leaves the cursor on the
  // bottom row. Only the separate new_line then pushes "ab" out at the top.
  windows.write_text("ab\ncd\nef");
  EXPECT_EQ(windows.get_cursor(), (Position{2, 2}));
  windows.new_line();
  EXPECT_EQ(interior(0), "cd  ");
  EXPECT_EQ(interior(1), "ef  ");
  EXPECT_EQ(interior(2), "    ");
  EXPECT_EQ(windows.get_cursor(), (Position{2, 0}));
  EXPECT_EQ(screen.cursor(), (Position{8, 11}));
}

TEST_F(SmallWindow, LineFeedIsNewLineAndCarriageReturnIsIgnored) {
  windows.write_text("abcd");
  windows.set_cursor(0, 2);
  // The line feed blanks the 'd' after X, the carriage return neither moves the cursor nor takes a
  // cell, and byte 7 is drawn as its code page 866 glyph.
  windows.write_text("X\nY\rZ\x07");
  EXPECT_EQ(interior(0), "abX ");
  EXPECT_EQ(interior(1), "YZ• ") << "other control bytes are characters";
}

TEST_F(SmallWindow, ClearWindowBlanksInteriorAndHomesCursor) {
  windows.write_text("abcdefg");
  windows.set_field_attr(0, 0, 4, 0x4F);
  windows.clear_window();
  for (int r = 0; r < 3; ++r) EXPECT_EQ(interior(r), "    ");
  EXPECT_EQ(attrs(6, 11, 4), std::string(4, 0x17));
  EXPECT_EQ(windows.get_cursor(), (Position{0, 0}));
  EXPECT_EQ(cells_utf8(screen, 5, 10, 6), "┌────┐");
}

TEST_F(Windows, TabWritesSpacesToTheNextMultipleOfEight) {
  struct Case {
    int width;
    int from;
    Position to;
  };
  // A tab starting on a multiple of eight still moves a full eight columns. In width 10 from
  // column 8 the next stop would be 16, so the spaces stop after column 9 and the cursor wraps to
  // the next row.
  const Case cases[] = {
      {20, 0, {0, 8}},  {20, 3, {0, 8}},   {20, 7, {0, 8}},
      {20, 8, {0, 16}}, {20, 15, {0, 16}}, {10, 8, {1, 0}},  // the row ends first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << ", from column " << c.from);
    Screen s;
    WindowStack w(s);
    w.open_window({2, 0x17, 0, "", 0, 0, 2, c.width});
    // Filling the row with 'x' makes the tab's spaces visible, because a tab that only moved the
    // cursor would leave the letters. The second row lets this text wrap without scrolling the
    // first one away.
    w.write_text(std::string(static_cast<std::size_t>(c.width), 'x'));
    w.set_cursor(0, c.from);
    w.write_char('\t');
    EXPECT_EQ(w.get_cursor(), c.to);
    // After a wrap the cursor's column is 0, so the end of the blanked run has to be taken from
    // the width instead.
    const int end = c.to.row > 0 ? c.width : c.to.col;
    EXPECT_EQ(cells_utf8(s, 0, c.from, end - c.from),
              std::string(static_cast<std::size_t>(end - c.from), ' '));
    if (end < c.width) {
      EXPECT_EQ(s.at(0, end).ch, 'x');
    }
  }
}

TEST_F(Windows, WriteIntegerInPlainDecimal) {
  const std::pair<long, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {-1, "-1"}, {1985, "1985"}, {32767, "32767"}, {-32768, "-32768"}};
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    // Clearing homes the cursor and removes the previous number, so a shorter value cannot be
    // followed by digits of a longer one.
    windows.clear_window();
    windows.write_integer(value);
    EXPECT_EQ(row_utf8(screen, 0), text);
    EXPECT_EQ(windows.get_cursor().col, static_cast<int>(std::string(text).size()));
  }
}

class Fields : public Windows {
 protected:
  Fields() {
    // The unframed window sits at the screen's top left, so window and screen positions are the
    // same numbers, and both cursors can be checked against (2, 5).
    windows.open_window({2, 0x17, 0, "", 0, 0, 3, 20});
    // Sixty characters fill all 3 by 20 cells, and the last one scrolls the window at once. Rows 0
    // and 1 are left with dots and row 2 is blank, so text checks belong on the first two rows.
    windows.write_text(std::string(60, '.'));
    windows.set_field_attr(1, 2, 6, 0x4F);
    windows.set_cursor(2, 5);
  }

  // Fields are written without moving either cursor, so a caller may redraw one in the middle of
  // other output.
  void expect_cursor_unmoved() {
    EXPECT_EQ(windows.get_cursor(), (Position{2, 5}));
    EXPECT_EQ(screen.cursor(), (Position{2, 5}));
  }
};

TEST_F(Fields, WriteFieldCutsOrPadsAndKeepsAttributes) {
  // The empty text still blanks the field, and the over-long one is cut instead of running on into
  // the dots. "Жук" is converted first so that three letters take three bytes and the padding
  // comes out as three spaces.
  const std::pair<std::string, std::string> cases[] = {{"", "      "},
                                                       {"XY", "XY    "},
                                                       {"ABCDEF", "ABCDEF"},
                                                       {"ABCDEFGHIJ", "ABCDEF"},
                                                       {test::cp("Жук"), "Жук   "}};
  for (const auto& [text, shown] : cases) {
    SCOPED_TRACE(text);
    windows.write_field(1, 2, 6, text);
    EXPECT_EQ(cells_utf8(screen, 1, 0, 10), ".." + shown + "..");
    EXPECT_EQ(attrs(1, 0, 10), "\x17\x17\x4f\x4f\x4f\x4f\x4f\x4f\x17\x17");
    expect_cursor_unmoved();
  }
}

// A field ending in the last column must not wrap or scroll, unlike write_text reaching the same
// cell.
TEST_F(Fields, WriteFieldFillsAWholeRow) {
  windows.write_field(0, 0, 20, "full row");
  EXPECT_EQ(cells_utf8(screen, 0, 0, 20), "full row            ");
  EXPECT_EQ(cells_utf8(screen, 1, 0, 1), ".");
  expect_cursor_unmoved();
}

TEST_F(Fields, SetFieldAttrKeepsTheCharacters) {
  // The new field overlaps the fixture's 0x4F field in columns 4 to 7, where the later attribute
  // wins; columns 2 and 3 keep the earlier one.
  windows.set_field_attr(1, 4, 16, 0x70);
  EXPECT_EQ(cells_utf8(screen, 1, 0, 20), std::string(20, '.'));
  EXPECT_EQ(attrs(1, 0, 20), "\x17\x17\x4f\x4f" + std::string(16, 0x70));
  EXPECT_EQ(attrs(0, 0, 20), std::string(20, 0x17));
  EXPECT_EQ(attrs(2, 0, 20), std::string(20, 0x17));
  expect_cursor_unmoved();
}

// The screen before the windows open: a different cell in every place, so
// that a cell moved or left where it should not be shows.
void fill_background(Screen& s) {
  // Going down one row moves the letter on by three and the attribute by one, each wrapping round:
  // (0, 0) holds 'a' in 0x10 and (1, 0) holds 'd' in 0x11.
  for (int r = 0; r < screen_rows; ++r)
    for (int c = 0; c < screen_cols; ++c)
      s.at(r, c) = Cell{static_cast<std::uint8_t>('a' + (r * 3 + c) % 26),
                        static_cast<std::uint8_t>(0x10 + (r + c) % 0x60)};
}

TEST(WindowScroll, OnlyTheInteriorMovesAndItsLastRowIsBlank) {
  struct Case {
    const char* name;
    WindowRequest window;
  };
  // The windows touch different screen edges, and the smallest ones reduce the move to a single
  // column or leave no row to move at all.
  const Case cases[] = {
      {"framed, full screen", {3, 7, 79, "T", 0, 0, 25, 80}},
      {"unframed, full width", {3, 0x1E, 0, "", 4, 0, 10, 80}},
      {"framed, small", {3, 0x17, 0x1A, "", 5, 10, 5, 6}},
      {"unframed, one column", {3, 0x17, 0, "", 2, 79, 6, 1}},
      {"unframed, one row", {3, 0x17, 0, "", 24, 3, 1, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    WindowStack windows(screen);
    fill_background(screen);
    windows.open_window(c.window);
    const int frame = c.window.frame_attr != 0 ? 1 : 0;
    const Position origin{c.window.top + frame, c.window.left + frame};
    for (int r = 0; r < windows.rows(); ++r)
      for (int col = 0; col < windows.cols(); ++col)
        windows.put_cell(r, col, static_cast<std::uint8_t>('A' + (r * 5 + col) % 26));
    // Row 0 gets an attribute of its own because a scroll discards that row. If the colour is
    // still there afterwards, only the characters were moved.
    windows.set_field_attr(0, 0, windows.cols(), 0x4F);
    windows.set_cursor(windows.rows() - 1, 0);
    const Screen before = screen;

    windows.scroll_up();
    for (int r = 0; r < screen_rows; ++r) {
      for (int col = 0; col < screen_cols; ++col) {
        const int row = r - origin.row, column = col - origin.col;
        const bool inside =
            row >= 0 && row < windows.rows() && column >= 0 && column < windows.cols();
        // Outside the interior, frame included, nothing may change; inside, each row takes the one
        // below it, and the last row becomes blank. In the small framed window the interior starts
        // at (6, 11), so screen row 7 expects the old row 8, and row 8 expects spaces in 0x17.
        const Cell expected = !inside                    ? before.at(r, col)
                              : row + 1 < windows.rows() ? before.at(r + 1, col)
                                                         : Cell{' ', c.window.attr};
        // The assertion ends the test at the first wrong cell, since one bad scroll could
        // otherwise report hundreds of them.
        ASSERT_EQ(screen.at(r, col), expected) << "row " << r << ", column " << col;
      }
    }
    EXPECT_EQ(screen.cursor(), before.cursor());
  }
}

// The pieces written from the cursor's row of a window of 3 rows of 10
// over the patterned background, by write_row_pieces or, when `by_hand`, by
// set_cursor and write_text in turn; the fatal error raised, or 0.
struct PiecesWritten {
  Screen screen;
  Position cursor;
  int fatal = 0;
};

PiecesWritten write_pieces(int row, const std::vector<RowPiece>& pieces, bool by_hand) {
  PiecesWritten out;
  // The stack draws into the result's own screen, so the picture outlives the stack. The window
  // cursor does not, and is copied out before returning.
  WindowStack windows(out.screen);
  fill_background(out.screen);
  windows.open_window({3, 0x17, 0x1A, "", 4, 20, 5, 12});
  // Thirty dots fill the interior and scroll it once, so the last row starts out blank and the two
  // above it hold dots.
  windows.write_text(std::string(30, '.'));
  // Starting at column 4 gives the case without pieces a definite cursor to keep.
  windows.set_cursor(row, 4);
  out.fatal = fatal_number([&] {
    if (!by_hand) return windows.write_row_pieces(pieces);
    for (const RowPiece& piece : pieces) {
      // Every piece returns to the starting row number, even after an earlier piece wrapped or
      // scrolled. On the last row, a piece that follows a scroll therefore lands on the new blank
      // row.
      windows.set_cursor(row, piece.col);
      windows.write_text(piece.text);
    }
  });
  out.cursor = windows.get_cursor();
  return out;
}

TEST(WindowRowPieces, WriteAsSetCursorAndWriteTextWould) {
  struct Case {
    const char* name;
    int row;  // where the cursor is at the call
    std::vector<RowPiece> pieces;
    int fatal = 0;
  };
  // In the wrap of many rows, 36 characters from column 5 reach 41 cells, passing four row ends.
  // The window scrolls four times, 'z' is left alone on the last row, and '+' joins it at column
  // 2. In the failing cases the pieces before the bad column stay written and those after it are
  // not reached.
  const Case cases[] = {
      {"pieces within the row", 0, {{0, "ab"}, {3, "cd"}, {9, "e"}}},
      {"a later piece overwrites", 1, {{1, "abcdef"}, {3, "X"}, {2, ""}}},
      {"a piece up to the last column carries", 0, {{4, "abcdef"}, {0, "Z"}}},
      {"a piece past the last column wraps", 0, {{6, "abcdefghijklm"}, {8, "Y"}}},
      {"a carry on the last row scrolls", 2, {{1, "ab"}, {7, "xyz"}, {9, "|"}, {0, "<"}}},
      {"a wrap of many rows on the last row",
       2,
       {{5, "0123456789abcdefghijklmnopqrstuvwxyz"}, {2, "+"}}},
      {"a line feed", 1, {{2, "ab\ncd"}, {5, "e"}}},
      {"a line feed on the last row", 2, {{2, "ab\ncd"}, {5, "e"}}},
      {"a tab", 0, {{1, "a\tb"}, {0, "c"}}},
      {"a carriage return is dropped", 0, {{1, "a\rb"}, {4, "c"}}},
      {"other control bytes are characters", 0, {{1, "\x07\x1b"}, {5, "\x01"}}},
      {"code page 866 bytes", 1, {{0, "\xBA\xCD\xE0"}, {9, "\xBA"}}},
      {"no pieces", 1, {}},
      {"column -1", 1, {{0, "ab"}, {-1, "x"}, {5, "never"}}, 1001},
      {"column past the interior", 1, {{0, "ab"}, {10, "x"}, {5, "never"}}, 1001},
      {"after a carry, column far off", 2, {{6, "abcd"}, {500, "x"}}, 1001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PiecesWritten by_hand = write_pieces(c.row, c.pieces, true);
    const PiecesWritten written = write_pieces(c.row, c.pieces, false);
    // The reference run is checked against the table as well, because two runs that failed in the
    // same wrong way would still compare equal.
    EXPECT_EQ(by_hand.fatal, c.fatal);
    EXPECT_EQ(written.fatal, c.fatal);
    EXPECT_EQ(written.screen, by_hand.screen) << "cells and visible cursor";
    EXPECT_EQ(written.cursor, by_hand.cursor);
  }
}

// The action receives its stack as an argument, so one table can be built first and each entry run
// later on a fresh stack.
struct ErrorCase {
  const char* name;
  std::function<void(WindowStack&)> action;
  int number;
};

// Each runs over the main window (interior 23 x 78) and must leave the screen
// and the stack as they were.
TEST(WindowErrors, EachRaisesItsNumberAndChangesNothing) {
  // The arguments are captured by value because the returned closure runs long after this call has
  // ended, when references to them would dangle.
  const auto open = [](WindowRequest request) {
    return [request](WindowStack& w) { w.open_window(request); };
  };
  const auto field = [](int row, int col, int length) {
    return [=](WindowStack& w) { w.write_field(row, col, length, "text"); };
  };
  const auto attr = [](int row, int col, int length) {
    return [=](WindowStack& w) { w.set_field_attr(row, col, length, 0x4F); };
  };
  const auto cursor = [](int row, int col) {
    return [=](WindowStack& w) { w.set_cursor(row, col); };
  };
  // The numbers follow the kind of mistake: 1000 for a rectangle that is off the screen or too
  // small, 1015 for a window number outside 1 to 127, and 1001 for a position or field outside the
  // interior. The INT_MAX rows start at 1 so that adding start and size would overflow an int. A
  // length of 0 does not excuse a column outside the row.
  const ErrorCase cases[] = {
      {"above the screen", open({2, 7, 23, "", -1, 0, 5, 5}), 1000},
      {"left of the screen", open({2, 7, 23, "", 0, -1, 5, 5}), 1000},
      {"below the last row", open({2, 7, 23, "", 20, 0, 6, 5}), 1000},
      {"right of the last column", open({2, 7, 23, "", 0, 75, 5, 6}), 1000},
      {"top row past the screen", open({2, 7, 0, "", 25, 0, 1, 1}), 1000},
      {"left column past the screen", open({2, 7, 0, "", 0, 80, 1, 1}), 1000},
      {"framed, two rows", open({2, 7, 23, "", 0, 0, 2, 10}), 1000},
      {"framed, two columns", open({2, 7, 23, "", 0, 0, 10, 2}), 1000},
      {"unframed, no rows", open({2, 7, 0, "", 0, 0, 0, 10}), 1000},
      {"unframed, no columns", open({2, 7, 0, "", 0, 0, 10, 0}), 1000},
      {"negative height", open({2, 7, 0, "", 10, 0, -3, 10}), 1000},
      {"huge height", open({2, 7, 0, "", 1, 0, INT_MAX, 10}), 1000},
      {"huge width", open({2, 7, 0, "", 0, 1, 10, INT_MAX}), 1000},
      {"window number 0", open({0, 7, 23, "", 0, 0, 5, 5}), 1015},
      {"window number 128", open({128, 7, 23, "", 0, 0, 5, 5}), 1015},
      {"negative window number", open({-5, 7, 23, "", 0, 0, 5, 5}), 1015},
      {"cursor row -1", cursor(-1, 0), 1001},
      {"cursor row past the interior", cursor(23, 0), 1001},
      {"cursor column -1", cursor(0, -1), 1001},
      {"cursor column past the interior", cursor(0, 78), 1001},
      {"field past the row end", field(0, 70, 9), 1001},
      {"field longer than the row", field(0, 0, 79), 1001},
      {"field row -1", field(-1, 0, 1), 1001},
      {"field row past the interior", field(23, 0, 1), 1001},
      {"field column past the interior", field(0, 78, 0), 1001},
      {"field column -1", field(0, -1, 2), 1001},
      {"negative field length", field(0, 0, -1), 1001},
      {"huge field length", field(0, 1, INT_MAX), 1001},
      {"attribute field past the row end", attr(5, 70, 9), 1001},
      {"attribute field row past the interior", attr(23, 0, 1), 1001},
      {"attribute field column -1", attr(0, -1, 1), 1001},
      {"negative attribute field length", attr(0, 0, -1), 1001},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    WindowStack windows(screen);
    windows.open_window({1, 7, 23, "main", 0, 0, 25, 80});
    windows.write_text("some text");
    const Screen before = screen;
    EXPECT_EQ(fatal_number([&] { c.action(windows); }), c.number);
    EXPECT_EQ(screen, before);
    EXPECT_EQ(windows.depth(), 1);
    // "some text" is nine characters long, so the cursor must still stand right after it.
    EXPECT_EQ(windows.get_cursor(), (Position{0, 9}));
  }
}

TEST(WindowErrors, RectanglesThatJustFitAreAccepted) {
  // These are the accepting side of the limits above: 127 is the highest number, 22 + 3 = 25 and
  // 77 + 3 = 80 end exactly at the screen's edges, and a single cell is enough without a frame.
  const WindowRequest requests[] = {{127, 7, 23, "", 0, 0, 25, 80},
                                    {1, 7, 23, "", 22, 77, 3, 3},
                                    {1, 7, 0, "", 24, 79, 1, 1},
                                    {1, 7, 0, "", 0, 0, 25, 80}};
  for (const WindowRequest& request : requests) {
    SCOPED_TRACE(testing::Message() << request.top << ", " << request.left << ", " << request.height
                                    << " x " << request.width);
    Screen screen;
    WindowStack windows(screen);
    EXPECT_EQ(fatal_number([&] { windows.open_window(request); }), 0);
    EXPECT_EQ(windows.depth(), 1);
  }
}

TEST(WindowErrors, FieldsThatJustFitAreAccepted) {
  Screen screen;
  WindowStack windows(screen);
  windows.open_window({1, 7, 23, "main", 0, 0, 25, 80});
  // The field ends at 70 + 8 = 78, the interior's full width. The frame shifts it by one, so it is
  // read back from screen row 23, column 71.
  EXPECT_EQ(fatal_number([&] { windows.write_field(22, 70, 8, "edge"); }), 0);
  EXPECT_EQ(fatal_number([&] { windows.set_field_attr(22, 0, 78, 0x70); }), 0);
  EXPECT_EQ(fatal_number([&] { windows.write_field(3, 5, 0, "none"); }), 0);
  EXPECT_EQ(fatal_number([&] { windows.set_cursor(22, 77); }), 0);
  EXPECT_EQ(cells_utf8(screen, 23, 71, 8), "edge    ");
}

TEST(WindowErrors, TheThirtyThirdWindowRaises1016) {
  Screen screen;
  WindowStack windows(screen);
  // The top row cycles through 0 to 19 and the left column reaches 32 at most, so every 3 by 10
  // window fits and only the depth can fail.
  for (int n = 1; n <= 32; ++n) windows.open_window({n, 7, 23, "", n % 20, n, 3, 10});
  EXPECT_EQ(windows.depth(), 32);
  const Screen before = screen;
  // Number 33 and its rectangle are both valid, which leaves the full stack as the only cause of
  // the error.
  EXPECT_EQ(fatal_number([&] { windows.open_window({33, 7, 23, "", 0, 0, 3, 3}); }), 1016);
  EXPECT_EQ(screen, before);
  EXPECT_EQ(windows.depth(), 32);
  EXPECT_EQ(windows.current_number(), 32);
}

TEST(WindowErrors, RemovingTheBackgroundRaises5101) {
  Screen screen;
  WindowStack windows(screen);
  // The error must come both from a stack that never had a window and from one emptied again, and
  // neither attempt may disturb the blank screen.
  EXPECT_EQ(fatal_number([&] { windows.remove_window(); }), 5101);
  windows.open_window({1, 7, 23, "", 0, 0, 25, 80});
  windows.remove_window();
  EXPECT_EQ(fatal_number([&] { windows.remove_window(); }), 5101);
  EXPECT_EQ(screen, Screen{});
}

}  // namespace
}  // namespace avto
