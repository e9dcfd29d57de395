/*
 * Drives show_fatal_report on a scripted console and reads the outcome back from the screen cells,
 * the cursor, the keys left and the error lines. A Report test begins with a screen full of text
 * and an overlapping window, kept as a snapshot, so drawing outside the report's rectangle shows
 * up as a changed cell. Where no keys are scripted, the end of input ends the report's wait. Two
 * plain tests need no screen: word_rows is checked alone, and error_message must give a distinct
 * text per number.
 */
#include "widgets/fatal_report.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/languages.h"
#include "support/pending_keys.h"
#include "support/screen_rows.h"
#include "support/scripted_console.h"
#include "support/scripted_terminal.h"
#include "system/error_log.h"
#include "widgets/text_rows.h"

namespace avto {
namespace {

using test::ScriptedTerminal;

// The report covers rows 9-15, columns 4-75; its texts start at column 5.
class Report : public testing::Test, protected test::ScriptedConsole {
 protected:
  // The dots fill the 23 x 78 cells inside a full-screen frame, and the window lies across the
  // report's left edge, at rows 8-17 and columns 2-31. The snapshot has to come last, or the
  // window itself would count as a change.
  Report() {
    console.windows.write_text(std::string(23 * 78, '.'));
    console.windows.open_window({2, 0x5E, 0x4F, "menu", 8, 2, 10, 30});
    before = console.screen;
  }

  // Reads columns 5-74, one column in from either side of the report, with the outer blanks
  // trimmed, so a blank row compares equal to an empty string.
  std::string text_row(int row) const { return test::trimmed_cells(console.screen, row, 5, 70); }

  Screen before;
};

TEST_F(Report, ShowsNumberMessagePlaceAndPrompt) {
  terminal.type(" ");
  show_fatal_report(console, FatalError(ErrorNumber::file_not_opened, "save_records", "x", 3));
  EXPECT_EQ(text_row(9), "");
  EXPECT_EQ(text_row(10), "Ошибка 1027: не удается открыть или создать файл");
  EXPECT_EQ(text_row(11), "в save_records, файл x, строка 3");
  EXPECT_EQ(text_row(12), "");
  EXPECT_EQ(text_row(13), "");
  EXPECT_EQ(text_row(14), "Press the SPACE bar");
  EXPECT_EQ(text_row(15), "");
  // The cursor waits right after the prompt, whose 19 characters from column 5 end before column
  // 24.
  EXPECT_EQ(console.screen.cursor(), (Position{14, 24}));
  EXPECT_EQ(terminal.last_presented, console.screen) << "shown while it waits";
}

TEST_F(Report, CoversItsRectangleOnlyWhateverWindowsAreOpen) {
  show_fatal_report(console, FatalError(ErrorNumber::too_many_windows, "open_window"));
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      const bool inside = row >= 9 && row <= 15 && col >= 4 && col <= 75;
      if (inside) {
        EXPECT_EQ(console.screen.at(row, col).attr, 0x4F) << row << ", " << col;
      } else {
        EXPECT_EQ(console.screen.at(row, col), before.at(row, col)) << row << ", " << col;
      }
    }
}

TEST_F(Report, NamesThePlaceOfTheError) {
  // Rows are 70 wide: the 13 characters before the name leave room for 57 of its 127, and the
  // second row takes the other 70. So substr(127) below is an empty string, allowed at exactly the
  // string's length, and the third row begins with the line number.
  const std::string long_name(127, 'n');
  struct Case {
    FatalError error;
    std::string rows[3];
  };
  const Case cases[] = {
      {FatalError(ErrorNumber::window_number_out_of_range, "open_window"),
       {"в open_window", "", ""}},
      {FatalError(ErrorNumber::file_not_opened, "load_records", "avto.dat"),
       {"в load_records, файл avto.dat", "", ""}},
      {FatalError(ErrorNumber::no_record_word, "load_records", "база.dat", 12),
       {"в load_records, файл база.dat, строка 12", "", ""}},
      {FatalError(ErrorNumber::line_too_long, "read", long_name, 32000),
       {"в read, файл " + long_name.substr(0, 57), long_name.substr(57, 70),
        long_name.substr(127) + ", строка 32000"}},
      {FatalError(ErrorNumber::file_not_opened, "open", "avto.dat", 0,
                  Wording(test::cp("нет прав доступа"))),
       {"в open, файл avto.dat: нет прав доступа", "", ""}},
      // The longest name typed, a line and a long reason still fit the three rows.
      {FatalError(ErrorNumber::file_not_opened, "read", long_name, 32000,
                  Wording(test::cp("Too many levels of symbolic links"))),
       {"в read, файл " + long_name.substr(0, 57), long_name.substr(57, 70),
        ", строка 32000: Too many levels of symbolic links"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.operation() + " " + c.error.file_name());
    // The cases share one console, so the screen is put back after each; a short text would
    // otherwise be drawn over an earlier report.
    Screen fresh = console.screen;
    show_fatal_report(console, c.error);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(text_row(11 + r), c.rows[r]) << "row " << 11 + r;
    console.screen = fresh;
  }
}

// A failure of the server names no operation: its reason follows the
// headline, broken between words, and the report is as tall as its text,
// covering its own rectangle only.
TEST_F(Report, AServerFailureShowsItsWholeReasonBrokenBetweenWords) {
  // The doubled blank after "FATAL:" falls inside a row and is kept. The row ending in 5432 is
  // exactly 70 characters long, so it also checks that the full width is used.
  const std::string reason = test::cp(
      "связь с сервером потеряна: FATAL:  terminating connection due to administrator "
      "command server closed the connection unexpectedly This probably means the server "
      "terminated abnormally before or while processing the request. connection to server at "
      "\"127.0.0.1\", port 5432 failed: Connection refused");
  show_fatal_report(console,
                    FatalError(ErrorNumber::server_unavailable, {}, {}, 0, Wording(reason)));
  const std::vector<std::string> rows = {
      "",
      "Ошибка 3001: сервер базы недоступен",
      "связь с сервером потеряна: FATAL:  terminating connection due to",
      "administrator command server closed the connection unexpectedly This",
      "probably means the server terminated abnormally before or while",
      "processing the request. connection to server at \"127.0.0.1\", port 5432",
      "failed: Connection refused",
      "Press the SPACE bar",
      "",
  };
  for (int r = 0; r < 25; ++r) {
    const bool inside = r >= 9 && r < 9 + static_cast<int>(rows.size());
    if (inside) {
      EXPECT_EQ(text_row(r), rows[static_cast<std::size_t>(r - 9)]) << "row " << r;
    }
    for (int col = 0; col < 80; ++col) {
      if (inside && col >= 4 && col <= 75) {
        EXPECT_EQ(console.screen.at(r, col).attr, 0x4F) << r << ", " << col;
      } else {
        EXPECT_EQ(console.screen.at(r, col), before.at(r, col)) << r << ", " << col;
      }
    }
  }
  EXPECT_EQ(console.screen.cursor(), (Position{16, 24}));
}

// A reason longer than the screen holds: the report takes the whole
// screen's height, the prompt on its last row but one, and shows what fits.
TEST_F(Report, AReasonLongerThanTheScreenFillsItsHeight) {
  std::string reason;
  // The words come to 1490 characters, while rows 2-22 between headline and prompt hold at most 21
  // x 70 = 1470, so some of the reason must be cut.
  for (int i = 0; i < 200; ++i) reason += "word" + std::to_string(i) + " ";
  show_fatal_report(console, FatalError(ErrorNumber::server_refused, {}, {}, 0, Wording(reason)));
  EXPECT_EQ(text_row(1), "Ошибка 3002: сервер базы отказал в доступе");
  EXPECT_TRUE(text_row(2).starts_with("word0 word1 ")) << text_row(2);
  EXPECT_EQ(text_row(23), "Press the SPACE bar");
  EXPECT_EQ(console.screen.at(0, 4).attr, 0x4F);
  EXPECT_EQ(console.screen.at(24, 75).attr, 0x4F);
  EXPECT_EQ(console.screen.cursor(), (Position{23, 24}));
}

// Rows are 7 wide. After "ab " four of the seventeen digits fill the first row, then come seven
// and six, and "cd" needs its own row because 6 + 1 + 2 is more than 7. After "abcdef" only the
// blank would fit, so there the long word begins on the next row.
TEST(WordRows, BreaksATextBetweenWordsAndOnlyALongWordInside) {
  const struct {
    std::string_view text;
    std::vector<std::string_view> rows;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"one two", {"one two"}},
      {"one two three", {"one two", "three"}},
      {"one    two three", {"one", "two", "three"}},  // the blanks at a break dropped
      {"a  b   cc", {"a  b", "cc"}},                  // the blanks within a row kept
      {"  lead", {"lead"}},
      {"1234567 12", {"1234567", "12"}},
      {"12 1234567", {"12", "1234567"}},
      {"to 1.0.0.1 at", {"to", "1.0.0.1", "at"}},
      // Longer than a row: it starts where it stands, then fills rows.
      {"ab 12345678901234567 cd", {"ab 1234", "5678901", "234567", "cd"}},
      {"12345678901234", {"1234567", "8901234"}},
      {"abcdef 1234567890", {"abcdef", "1234567", "890"}},
  };
  for (const auto& c : cases) EXPECT_EQ(word_rows(c.text, 7), c.rows) << c.text;
}

TEST_F(Report, NotesItsLineForStandardError) {
  const test::MessagesIn russian(test::russian());
  // Discards the lines noted earlier, so that the comparison below sees this report's line alone.
  take_error_lines();
  show_fatal_report(console,
                    FatalError(ErrorNumber::no_field_separator, "load_records", "avto.dat", 2));
  EXPECT_EQ(take_error_lines(),
            std::vector<std::string>{"avto: ошибка 1109: после поля нет запятой или скобки ): "
                                     "avto.dat, строка 2"});
}

TEST_F(Report, WaitsForOneKeyTypedAfterIt) {
  terminal.type("ahead").pause().type("xy");
  // A pushed back key waits in the keyboard, not in the terminal, so the report has to drop both
  // kinds, or "p" would answer the prompt. Then "x" ends the wait and "y" is the one key left.
  console.keyboard.push_back_char('p');
  show_fatal_report(console, FatalError(ErrorNumber::pending_keys_full, "push_back_char"));
  EXPECT_EQ(test::pending_keys(console.keyboard), 0u);
  EXPECT_EQ(terminal.keys_left(), 1u) << "only the first key after the report is taken";
  EXPECT_EQ(terminal.bells, 1) << "for the keys dropped";
}

TEST_F(Report, EndsAtTheEndOfInputToo) {
  show_fatal_report(console, FatalError(ErrorNumber::background_removed, "remove_window"));
  EXPECT_EQ(text_row(10), "Ошибка 5101: фоновое окно убрать нельзя");
}

TEST(ErrorMessages, EveryErrorOfTheProgramHasItsOwnMessage) {
  // A number not listed here goes unchecked, so a new error needs its number added.
  const int numbers[] = {1000, 1001, 1003, 1015, 1016, 1027, 1076, 1101, 1103, 1107, 1108,
                         1109, 2001, 5101, 203,  3001, 3002, 3003, 3004, 3005, 3006};
  std::set<std::string> messages;
  for (int n : numbers) {
    SCOPED_TRACE(n);
    const std::string message(error_message(ErrorNumber{n}));
    // Number 0 serves as one without a message of its own; getting its text would mean that n has
    // none either.
    EXPECT_NE(message, error_message(ErrorNumber{0}));
    EXPECT_TRUE(messages.insert(message).second) << "shared with another number: " << message;
    EXPECT_EQ(FatalError(ErrorNumber{n}, "op").what(), message);
    EXPECT_EQ(FatalError(ErrorNumber{n}, "op").number(), n);
  }
}

}  // namespace
}  // namespace avto
