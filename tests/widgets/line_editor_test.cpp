/*
 * Types scripted keys into the line editor and checks the line returned, the cells echoed, the
 * cursor and the keys left over. Session gives a framed window with the cursor at a fixed place;
 * its read() types the keys and reads one line, which is empty-handed both when the line is given
 * up and when the script runs out. Tables of editing cases make a new Session per case, while
 * LineInput tests may read several lines in one, since the cursor and the last entered line carry
 * over. The later tests cover wrapping, scrolling, pushed back keys, F8, preset lines and
 * integers.
 */
#include "widgets/line_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/screen_rows.h"
#include "support/scripted_console.h"
#include "support/scripted_terminal.h"
#include "widgets/console.h"

namespace avto {
namespace {

using test::cells_utf8;
using test::cp;
using test::repeated;
using test::ScriptedTerminal;
namespace key = test::key;

// Ctrl with a letter is one byte, the letter's place in the alphabet: Q is the 17th, so Ctrl-Q is
// 0x11. Ctrl-Backspace is 127.
const std::string ctrl_a = "\x01", ctrl_d = "\x04", ctrl_f = "\x06", ctrl_g = "\x07",
                  ctrl_q = "\x11", ctrl_s = "\x13", ctrl_y = "\x19", ctrl_backspace = "\x7f";

// A framed full-screen window (interior 23 x 78 from screen (1, 1), attribute
// 0x17) with the cursor at interior (2, 10), where every line starts.
struct Session : test::ScriptedConsole {
  Session() : ScriptedConsole(Start::blank) {
    console.windows.open_window({2, 0x17, 0x1A, "", 0, 0, 25, 80});
    console.windows.set_cursor(2, 10);
  }

  // Scripts without Enter are used on purpose to look at a line in the middle of editing: the
  // input ends, the result is nullopt, and the text and cursor stay as they were.
  std::optional<std::string> read(const std::string& keys) {
    terminal.type(keys);
    return console.lines.read_line();
  }

  // Interior cells [col, col + length) of an interior row.
  std::string shown(int row, int col, int length) const {
    return test::interior_cells(console.screen, row, col, length);
  }
  // Counts from the window's interior; the same place on the screen is one row and one column
  // further because of the frame.
  Position cursor() const { return console.windows.get_cursor(); }
};

class LineInput : public testing::Test, protected Session {};

struct Script {
  std::string name;
  std::string keys;
  std::string line;
};

void expect_lines(const std::vector<Script>& scripts) {
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    // A new session for each script, so that no cursor position or previous line for F8 comes from
    // the script before.
    Session session;
    EXPECT_EQ(session.read(s.keys), s.line);
    // No keys left shows that the line ended at the script's last key and not earlier.
    EXPECT_EQ(session.terminal.keys_left(), 0u);
  }
}

TEST(LineEditing, TypingAndEnding) {
  // Of 130 characters typed the last three are refused, and at the full 127 an insert at the start
  // is refused too instead of pushing the last character out. In the control code case "c" is a
  // string of its own, because directly after \x1f it would be read as part of the hex escape.
  expect_lines({
      {"typed text", "abc" + key::enter, "abc"},
      {"F10 ends the line", "abc" + key::f10, "abc"},
      {"an empty line", key::enter, ""},
      {"code page 866 letters and bytes 128-255", cp("Жук ё") + "\x80\xff" + key::enter,
       cp("Жук ё") + "\x80\xff"},
      {"control codes are ignored", "a\tb\x03\n\x02\x1c\x1f" + std::string("c") + key::enter,
       "abc"},
      {"other extended keys are ignored",
       "a" + key::up + key::down + key::pgup + key::pgdn + key::ins + key::ext(scan::f1) +
           key::shift_tab + key::ext(scan::alt_f1) + key::ext(scan::ctrl_home) + "b" + key::enter,
       "ab"},
      {"at most 127 characters", std::string(130, 'a') + key::enter, std::string(127, 'a')},
      {"a full line refuses an insert anywhere",
       std::string(127, 'a') + key::home + "X" + key::enter, std::string(127, 'a')},
      {"a full line takes a key after a deletion",
       std::string(127, 'a') + key::backspace + "X" + key::enter, std::string(126, 'a') + "X"},
  });
}

TEST(LineEditing, CursorMovement) {
  // The cursor is not read here: the character typed after a move shows where it went. From the
  // end of ten characters Ctrl-Left goes to 10 - 8 = 2, giving "01X23456789"; with five characters
  // the same move stops at 0.
  expect_lines({
      {"Left, then insert", "ac" + key::left + "b" + key::enter, "abc"},
      {"Ctrl-S is Left", "ac" + ctrl_s + "b" + key::enter, "abc"},
      {"Right", "abc" + key::home + key::right + "X" + key::enter, "aXbc"},
      {"Ctrl-D is Right", "abc" + key::home + ctrl_d + "X" + key::enter, "aXbc"},
      {"Left stops at the start", "ab" + repeated(key::left, 3) + "X" + key::enter, "Xab"},
      {"Right stops at the end", "ab" + key::right + "c" + key::enter, "abc"},
      {"Ctrl-Left moves 8", "0123456789" + key::ctrl_left + "X" + key::enter, "01X23456789"},
      {"Ctrl-A is Ctrl-Left", "0123456789" + ctrl_a + "X" + key::enter, "01X23456789"},
      {"Ctrl-Left stops at the start", "01234" + key::ctrl_left + "X" + key::enter, "X01234"},
      {"Ctrl-Right moves 8", "0123456789" + key::home + key::ctrl_right + "X" + key::enter,
       "01234567X89"},
      {"Ctrl-F is Ctrl-Right", "0123456789" + key::home + ctrl_f + "X" + key::enter, "01234567X89"},
      {"Ctrl-Right stops at the end", "0123" + key::home + key::ctrl_right + "X" + key::enter,
       "0123X"},
      {"Home and End", "bc" + key::home + "a" + key::end + "d" + key::enter, "abcd"},
  });
}

TEST(LineEditing, Deletion) {
  // Deletions with nothing on their side of the cursor, Backspace at the start and Del at the end,
  // leave the line as it is and do not end it.
  expect_lines({
      {"Backspace deletes left of the cursor", "abc" + key::left + key::backspace + key::enter,
       "ac"},
      {"Backspace at the start", "abc" + key::home + key::backspace + key::enter, "abc"},
      {"Del deletes at the cursor", "abc" + key::home + key::del + key::enter, "bc"},
      {"Ctrl-G is Del", "abc" + key::home + ctrl_g + key::enter, "bc"},
      {"Del at the end", "abc" + key::del + key::enter, "abc"},
      {"Ctrl-Y deletes the whole line", "abc" + key::left + ctrl_y + "d" + key::enter, "d"},
      {"Ctrl-Backspace deletes the whole line", "abc" + ctrl_backspace + "d" + key::enter, "d"},
  });
}

TEST(LineEditing, CtrlQPairs) {
  std::vector<Script> scripts;
  // The second key counts in either case, with Ctrl still held, or as the Cyrillic letter on the
  // same key of a Russian keyboard, so the command works whatever layout is on.
  const std::pair<const char*, std::string> s_keys[] = {
      {"S", "S"}, {"s", "s"}, {"Ctrl-S", ctrl_s}, {"Ы", cp("Ы")}, {"ы", cp("ы")}};
  for (const auto& [name, second] : s_keys)
    scripts.push_back({std::string("Ctrl-Q ") + name + " goes to the start",
                       "bc" + ctrl_q + second + "a" + key::enter, "abc"});
  const std::pair<const char*, std::string> d_keys[] = {
      {"D", "D"}, {"d", "d"}, {"Ctrl-D", ctrl_d}, {"В", cp("В")}, {"в", cp("в")}};
  for (const auto& [name, second] : d_keys)
    scripts.push_back({std::string("Ctrl-Q ") + name + " goes to the end",
                       "bc" + key::home + ctrl_q + second + "d" + key::enter, "bcd"});
  // After Ctrl-Q this key spares the text before the cursor: three Lefts in "abcdef" leave "abc".
  // Ctrl-Y alone deletes the whole line.
  const std::pair<const char*, std::string> y_keys[] = {
      {"Y", "Y"}, {"y", "y"}, {"Ctrl-Y", ctrl_y}, {"Н", cp("Н")}, {"н", cp("н")}};
  for (const auto& [name, second] : y_keys)
    scripts.push_back({std::string("Ctrl-Q ") + name + " deletes to the end",
                       "abcdef" + repeated(key::left, 3) + ctrl_q + second + "!" + key::enter,
                       "abc!"});
  // A second key that forms no command is handled as if typed alone, and Ctrl-Q itself leaves
  // nothing in the line.
  scripts.push_back({"Ctrl-Q and a letter types the letter", ctrl_q + "x" + key::enter, "x"});
  scripts.push_back(
      {"Ctrl-Q and Left moves left", "ab" + ctrl_q + key::left + "X" + key::enter, "aXb"});
  scripts.push_back(
      {"Ctrl-Q and Backspace deletes", "ab" + ctrl_q + key::backspace + key::enter, "a"});
  scripts.push_back({"Ctrl-Q and Enter ends the line", "ab" + ctrl_q + key::enter, "ab"});
  // The second Ctrl-Q starts the pair again, so "S" is still a command and not text.
  scripts.push_back({"Ctrl-Q Ctrl-Q S goes to the start",
                     "bc" + ctrl_q + ctrl_q + "S" + "a" + key::enter, "abc"});
  expect_lines(scripts);
}

TEST(LineEditing, GivingUp) {
  const std::pair<const char*, std::string> cases[] = {
      {"Esc", key::esc},
      {"Esc after typing", "abc" + key::esc},
      {"Ctrl-Z", key::ctrl_z},
      {"Ctrl-Z after typing", "abc" + key::ctrl_z},
      {"Ctrl-Q and Esc", ctrl_q + key::esc},
      {"Ctrl-Q and Ctrl-Z", ctrl_q + key::ctrl_z},
      {"Ctrl-Z inside an extended key", std::string(1, '\0') + key::ctrl_z},
  };
  for (const auto& [name, keys] : cases) {
    SCOPED_TRACE(name);
    Session session;
    // The four letters of "rest" must stay unread, since they belong to whoever reads next; a zero
    // byte followed by Ctrl-Z uses up just those two codes.
    EXPECT_EQ(session.read(keys + "rest"), std::nullopt);
    EXPECT_EQ(session.terminal.keys_left(), 4u) << "the keys after it are left";
  }
}

TEST(LineEditing, GivingUpAtTheEndOfInput) {
  // The input ends after plain text, after Ctrl-Q and after the first half of an extended key; the
  // last two check that waiting for a second code also gives up.
  for (const std::string& keys : {std::string("abc"), ctrl_q, std::string(1, '\0')}) {
    SCOPED_TRACE(testing::PrintToString(keys));
    EXPECT_EQ(Session().read(keys), std::nullopt);
  }
}

TEST_F(LineInput, EchoesTheLineAndTheCursorAsEdited) {
  struct Case {
    const char* name;
    std::string keys;
    std::string shown;
    int cursor_col;
  };
  const Case cases[] = {
      {"typed", "abc", "abc     ", 13},
      {"moved left", "abc" + key::left + key::left, "abc     ", 11},
      {"inserted in the middle", "abd" + key::left + "c", "abcd    ", 13},
      {"deleted from the end", "abcdef" + key::backspace + key::backspace, "abcd    ", 14},
      {"deleted at the start", "abcdef" + key::home + key::del + key::del, "cdef    ", 10},
      {"whole line deleted", "abcdef" + ctrl_y, "        ", 10},
      {"Cyrillic", cp("Жук"), "Жук     ", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    // The marker stands ten cells after the start of the line, beyond the longest text of six, so
    // clearing more than the line once covered would wipe it.
    s.console.windows.write_field(2, 20, 2, "zz");
    EXPECT_EQ(s.read(c.keys), std::nullopt) << "the script ends without Enter";
    EXPECT_EQ(s.shown(2, 10, 8), c.shown);
    EXPECT_EQ(s.shown(2, 20, 2), "zz") << "cells after the line are left alone";
    EXPECT_EQ(s.cursor(), (Position{2, c.cursor_col}));
    EXPECT_EQ(s.console.screen.cursor(), (Position{3, c.cursor_col + 1}));
    // The eight cells include those blanked by a deletion, which must keep the window's attribute.
    for (int col = 10; col < 18; ++col) EXPECT_EQ(s.console.screen.at(3, col + 1).attr, 0x17);
  }
}

TEST_F(LineInput, TheScreenIsShownWithTheCursorAtEachWait) {
  terminal.type("ab");
  console.lines.read_line();
  // One showing before "a", one before "b" and one before the read that finds no more input.
  EXPECT_EQ(terminal.presents, 3);
  EXPECT_EQ(cells_utf8(terminal.last_presented, 3, 0, 14), "│          ab ");
  EXPECT_EQ(terminal.last_presented.cursor(), (Position{3, 13}));
}

TEST_F(LineInput, EscLeavesTextAndCursorWhereTheyWere) {
  EXPECT_EQ(read("abcd" + key::left + key::left + key::esc), std::nullopt);
  EXPECT_EQ(shown(2, 10, 5), "abcd ");
  EXPECT_EQ(cursor(), (Position{2, 12}));
  // The abandoned text stays on the screen but is no part of the new line, which starts at column
  // 12 and writes over "cd".
  EXPECT_EQ(read("xy" + key::ctrl_z), std::nullopt) << "the next line starts at the cursor";
  EXPECT_EQ(shown(2, 10, 5), "abxy ");
  EXPECT_EQ(cursor(), (Position{2, 14}));
}

TEST_F(LineInput, EnterMovesToTheStartOfTheNextLine) {
  EXPECT_EQ(read("abc" + key::enter), "abc");
  EXPECT_EQ(shown(2, 10, 4), "abc ");
  EXPECT_EQ(cursor(), (Position{3, 0}));
  EXPECT_EQ(read(key::enter), "");
  EXPECT_EQ(cursor(), (Position{4, 0}));
  EXPECT_EQ(read("abc" + key::home + key::f10), "abc") << "wherever the cursor is in the line";
  EXPECT_EQ(cursor(), (Position{5, 0}));
}

TEST_F(LineInput, ALineEndingAtTheRightEdgeAddsNoEmptyLine) {
  console.windows.write_field(3, 0, 4, "keep");
  // The interior is 78 wide, so "abc" from column 75 fills columns 75-77 and the next position is
  // already the start of row 3. Enter must not go on to row 4, nor may row 3 be cleared on the
  // way.
  console.windows.set_cursor(2, 75);
  EXPECT_EQ(read("abc" + key::enter), "abc");
  EXPECT_EQ(shown(2, 75, 3), "abc");
  EXPECT_EQ(cursor(), (Position{3, 0}));
  EXPECT_EQ(shown(3, 0, 4), "keep");
}

TEST_F(LineInput, EnterOnTheLastRowScrollsTheWindow) {
  console.windows.write_field(0, 0, 4, "top.");
  console.windows.write_field(1, 0, 4, "next");
  // Row 22 is the last of the interior. Enter moves everything up by one: the text goes to row 21,
  // "next" to row 0, and the top line is lost.
  console.windows.set_cursor(22, 10);
  EXPECT_EQ(read("abc" + key::enter), "abc");
  EXPECT_EQ(shown(0, 0, 4), "next");
  EXPECT_EQ(shown(21, 10, 3), "abc");
  EXPECT_EQ(cursor(), (Position{22, 0}));
}

TEST_F(LineInput, ALongLineWrapsLikeOtherOutput) {
  console.windows.set_cursor(2, 75);
  EXPECT_EQ(read("abcdef"), std::nullopt);
  EXPECT_EQ(shown(2, 75, 3), "abc");
  EXPECT_EQ(shown(3, 0, 4), "def ");
  EXPECT_EQ(cursor(), (Position{3, 3}));
}

TEST_F(LineInput, EditingMovesTheTextAcrossTheWrap) {
  console.windows.set_cursor(2, 75);
  // Four Lefts put the cursor on "c"; with it deleted, "d" moves up over the wrap into column 77
  // and row 3 keeps "ef". The cursor stays at 75 + 2 = 77.
  EXPECT_EQ(read("abcdef" + repeated(key::left, 4) + key::del), std::nullopt);
  EXPECT_EQ(shown(2, 75, 3), "abd");
  EXPECT_EQ(shown(3, 0, 3), "ef ") << "the cell the line no longer covers is blanked";
  EXPECT_EQ(cursor(), (Position{2, 77}));
}

TEST_F(LineInput, EnterAfterDeletingBackToTheRightEdge) {
  console.windows.set_cursor(2, 75);
  // The text had wrapped to row 3 and is cut back to end at column 77, so Enter must work from
  // where the text ends now, not from the furthest row it reached.
  EXPECT_EQ(read("abcdef" + repeated(key::backspace, 3) + key::enter), "abc");
  EXPECT_EQ(shown(3, 0, 3), "   ");
  EXPECT_EQ(cursor(), (Position{3, 0})) << "the text ends at the right edge: no empty line";
}

TEST_F(LineInput, ALineRunningPastTheLastRowScrollsTheWindow) {
  console.windows.write_field(21, 0, 6, "marker");
  console.windows.set_cursor(22, 75);
  // Two characters leave the cursor on column 77, still inside the window. The longer line below
  // needs a row after the last, so the window scrolls once and the line's own start moves up to
  // row 21 with it.
  EXPECT_EQ(read("ab"), std::nullopt);
  EXPECT_EQ(shown(21, 0, 6), "marker") << "no scroll while the line fits";
  console.windows.set_cursor(22, 75);
  EXPECT_EQ(read("abcdef" + key::esc), std::nullopt);
  EXPECT_EQ(shown(20, 0, 6), "marker");
  EXPECT_EQ(shown(21, 75, 3), "abc");
  EXPECT_EQ(shown(22, 0, 4), "def ");
  EXPECT_EQ(cursor(), (Position{22, 3}));
}

TEST_F(LineInput, ALineReachingTheBottomRightCellScrollsOnce) {
  console.windows.write_field(21, 0, 6, "marker");
  console.windows.set_cursor(22, 75);
  // Filling the last cell scrolls at once to make room for the cursor. The cursor then already
  // stands at the start of an empty row, which Enter takes as the next line.
  EXPECT_EQ(read("abc" + key::enter), "abc");
  EXPECT_EQ(shown(20, 0, 6), "marker");
  EXPECT_EQ(shown(21, 75, 3), "abc");
  EXPECT_EQ(cursor(), (Position{22, 0})) << "Enter adds no second scroll";
}

TEST_F(LineInput, ALineLongerThanTheWindowIsStillReadWhole) {
  // The window shows one row of ten cells, fewer than the 25 characters typed. Home and End must
  // still reach both ends of the line, including the part scrolled out of sight.
  console.windows.open_window({3, 7, 0, "", 10, 10, 1, 10});
  const std::string text = "abcdefghijklmnopqrstuvwxy";
  EXPECT_EQ(read(text + key::home + "<" + key::end + ">" + key::enter), "<" + text + ">");
  EXPECT_EQ(cursor(), (Position{0, 0}));
}

TEST_F(LineInput, PendingKeysAreTakenAsTyped) {
  // The key pushed back last is read first, so these arrive as "a", "b", Left, ahead of the typed
  // "X".
  console.keyboard.push_back(Key(Key::Kind::left));
  console.keyboard.push_back_char('b');
  console.keyboard.push_back_char('a');
  EXPECT_EQ(read("X" + key::enter), "aXb");

  console.keyboard.push_back_char('\r');
  console.keyboard.push_back_char('i');
  console.keyboard.push_back_char('h');
  EXPECT_EQ(read("typed"), "hi") << "a pending Enter ends the line";
  EXPECT_EQ(terminal.keys_left(), 5u);

  console.keyboard.push_back_char(key_end_of_input);
  EXPECT_EQ(console.lines.read_line(), std::nullopt) << "a pending Ctrl-Z gives up";
}

TEST_F(LineInput, F8CopiesThePreviousLineFromTheCursorOn) {
  EXPECT_EQ(read(key::f8 + key::enter), "") << "no previous line yet";
  EXPECT_EQ(read("PQRSTU" + key::enter), "PQRSTU");
  struct Case {
    const char* name;
    std::string keys;
    std::string line;
  };
  // F8 replaces the text from the cursor on with the previous line from the same position: after
  // "ab" it adds "RSTU", and with the cursor at 1 in "abcd" it gives "a" and "QRSTU". At position
  // 6 or later the previous line has nothing to give, and the line stays. The cursor ends after
  // the copied text, where "!" goes.
  const Case table[] = {
      {"on an empty line", key::f8, "PQRSTU"},
      {"after two characters", "ab" + key::f8, "abRSTU"},
      {"replacing the text after the cursor", "abcd" + repeated(key::left, 3) + key::f8, "aQRSTU"},
      {"then typing at the end", "ab" + key::f8 + "!", "abRSTU!"},
      {"with the cursor at the previous line's end", "abcdef" + key::f8, "abcdef"},
      {"with the cursor past the previous line's end", "abcdefgh" + key::f8, "abcdefgh"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    Session s;
    ASSERT_EQ(s.read("PQRSTU" + key::enter), "PQRSTU");
    EXPECT_EQ(s.read(c.keys + key::enter), c.line);
  }
}

TEST_F(LineInput, F8TakesTheLastLineEntered) {
  EXPECT_EQ(read("first" + key::enter), "first");
  EXPECT_EQ(read("second" + key::esc), std::nullopt);
  EXPECT_EQ(read(key::f8 + key::enter), "first") << "an abandoned line is not entered";
  // A line read as an integer is entered like any other, so F8 offers it next.
  terminal.type("42" + key::enter);
  EXPECT_EQ(console.lines.read_integer(), 42);
  EXPECT_EQ(read(key::f8 + key::enter), "42");
}

TEST_F(LineInput, PresetLineStartsTheNextRead) {
  console.lines.preset("hello");
  EXPECT_EQ(read(""), std::nullopt);
  EXPECT_EQ(shown(2, 10, 6), "hello ");
  EXPECT_EQ(cursor(), (Position{2, 15}));

  console.windows.set_cursor(4, 0);
  // Byte 0x19 is what Ctrl-Y sends, and typed it would delete the line; from a preset it is plain
  // text. The literal is split because "b" would otherwise join the hex escape.
  console.lines.preset(
      "a\x19"
      "b");
  EXPECT_EQ(read("!" + key::enter),
            "a\x19"
            "b!")
      << "bytes that are keys stay text";
  EXPECT_EQ(read(key::enter), "") << "a preset serves one read";
}

TEST_F(LineInput, PresetLongerThan127KeepsItsLengthAsTheLimit) {
  const std::string long_text(150, 'x');
  console.lines.preset(long_text);
  // The limit is 150 for this read, so the line is full and "y" is refused. After a Backspace
  // below there is room for "y" but not for "z".
  EXPECT_EQ(read("y" + key::enter), long_text);
  console.lines.preset(long_text);
  EXPECT_EQ(read(key::backspace + "y" + "z" + key::enter), std::string(149, 'x') + "y");
  EXPECT_EQ(read(key::f8 + key::enter), std::string(127, 'x'))
      << "F8 keeps to the limit of its line";
}

TEST(ReadInteger, AcceptsAWholeNumberBetweenBlanks) {
  // The value counts, not the number of digits, so leading zeros may run past any usual length.
  // -32768 is accepted although 32768 is not, so the sign matters to the range check. Twenty nines
  // do not fit 64 bits either and must be refused, not wrapped round. Blanks are allowed around
  // the number but not inside it or after the minus.
  const std::pair<std::string, std::optional<std::int16_t>> cases[] = {
      {"0", 0},
      {"5", 5},
      {"1985", 1985},
      {"-7", -7},
      {"32767", 32767},
      {"-32768", -32768},
      {"007", 7},
      {"-007", -7},
      {"-0", 0},
      {"0000000000000000000000032767", 32767},
      {"  42", 42},
      {"42  ", 42},
      {"  -42  ", -42},
      {"32768", std::nullopt},
      {"-32769", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"+5", std::nullopt},
      {"12a", std::nullopt},
      {"a12", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"- 5", std::nullopt},
      {"--5", std::nullopt},
      {"1 2", std::nullopt},
      {"5-", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE("\"" + text + "\"");
    Session s;
    s.terminal.type(text + key::enter);
    EXPECT_EQ(s.console.lines.read_integer(), value);
    // Refused text and Esc both return nullopt; the cursor tells them apart, since refused text
    // still ends its line.
    EXPECT_EQ(s.cursor(), (Position{3, 0})) << "the line is ended either way";
  }
}

TEST(ReadInteger, GivesUpOnEscAndCtrlZ) {
  for (const std::string& end : {key::esc, key::ctrl_z}) {
    Session s;
    s.terminal.type("12" + end);
    EXPECT_EQ(s.console.lines.read_integer(), std::nullopt);
    // The line is not ended: the cursor stays after "12", at column 10 + 2.
    EXPECT_EQ(s.cursor(), (Position{2, 12}));
  }
}

}  // namespace
}  // namespace avto
