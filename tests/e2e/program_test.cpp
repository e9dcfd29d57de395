// The real program in a terminal: what it shows first, the main menu, the
// terminal after every end, and a resize at any moment.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/steps.h"
#include "support/languages.h"
#include "support/run_program.h"
#include "support/scripted_terminal.h"

namespace avto::e2e {
namespace {

// Runs the real program in a pseudo-terminal, sends it keys, signals and window sizes, and checks
// the text, colours and cursor that a terminal emulator makes of its output. The helpers first
// bring a session to a known screen, the start-up message or the main menu, and the tests go on
// from there. Output arrives piecemeal, so a test waits for a sign that a screen is complete
// before it compares cells or takes a snapshot. The last two tests cover starts that fail, where
// exit status and message are what count.
const std::string avto = AVTO_BINARY;

const std::string title = " ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ ";
const std::string no_database = "Нет базы на диске. Нажмите любую клавишу...";
const std::string menu_title = " Главное меню ";

// Terminal colours of the attributes in use: 7 light grey on black,
// 23 light grey on blue, 112 (the menu bar over 7) black on light grey.
struct Colours {
  int fg;
  int bg;
};
constexpr Colours grey_on_black{7, 0}, grey_on_blue{7, 4}, black_on_grey{0, 7};

// Cells [col, col + length) of a row all in the colours.
::testing::AssertionResult in_colours(const PtySession& s, int row, int col, int length,
                                      Colours want) {
  // Stops at the first cell that differs, so the failure names one position and shows the whole
  // screen once.
  for (int c = col; c < col + length; ++c) {
    const TermCell cell = s.cell(row, c);
    if (cell.fg != want.fg || cell.bg != want.bg)
      return ::testing::AssertionFailure() << "cell " << row << "," << c << " has colours "
                                           << cell.fg << " on " << cell.bg << "\n"
                                           << s.screen_text();
  }
  return ::testing::AssertionSuccess();
}

// Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are skipped,
// so "Нет", six bytes long, gives 3. The result serves as a width in columns because each
// character of the text measured takes one cell.
int length_of(const std::string& utf8_text) {
  int n = 0;
  for (char ch : utf8_text) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return n;
}

// A snapshot for comparing two moments of one session: the text of each row followed by the
// colours of its cells. The cursor is not in it, so a test that cares about the cursor must check
// it separately.
std::string screen_cells(const PtySession& s) {
  std::string all;
  for (int r = 0; r < 25; ++r) {
    all += s.text(r, 0, 80);
    for (int c = 0; c < 80; ++c)
      all += std::to_string(s.cell(r, c).fg) + "/" + std::to_string(s.cell(r, c).bg);
  }
  return all;
}

// The terminal library sends the rows top to bottom, so a screen is
// complete once its lowest change has arrived.
void wait_for_start_up_message(PtySession& s) {
  ASSERT_TRUE(s.wait_for([&] {
    return s.text(3, 21, 80).starts_with(no_database) && s.text(24, 79, 1) == "┘";
  })) << s.screen_text();
}

void open_main_menu(PtySession& s) {
  // A failed ASSERT returns only from the function it stands in. Without this wrapper a failed
  // wait in the helper would let the key be typed at an unknown screen.
  ASSERT_NO_FATAL_FAILURE(wait_for_start_up_message(s));
  s.type(" ");
  ASSERT_TRUE(s.wait_for([&] {
    return s.text(5, 33, 14) == menu_title && s.text(15, 51, 1) == "┘";
  })) << s.screen_text();
}

// Interior row i of the main menu (from 0) shows the bar.
bool bar_on(const PtySession& s, int item_row) {
  // Both ends of the 22-cell item are checked, columns 29 and 50, so a half-drawn bar does not
  // count. Item row 2 is screen row 8.
  return s.cell(6 + item_row, 29).bg == black_on_grey.bg &&
         s.cell(6 + item_row, 50).bg == black_on_grey.bg;
}

TEST(Program, StartsWithTheMainWindowAndTheStartUpMessage) {
  PtySession s(avto);
  ASSERT_NO_FATAL_FAILURE(wait_for_start_up_message(s));

  // The title after (80 - 1 - 32) / 2 = 23 line characters.
  EXPECT_EQ(s.text(0, 0, 80),
            "┌" + test::repeated("─", 23) + title + test::repeated("─", 23) + "┐");
  EXPECT_TRUE(in_colours(s, 0, 0, 80, grey_on_blue));
  EXPECT_EQ(s.text(24, 0, 1), "└");
  EXPECT_EQ(s.text(24, 79, 1), "┘");
  EXPECT_EQ(s.text(12, 0, 1), "│");
  EXPECT_TRUE(in_colours(s, 12, 79, 1, grey_on_blue));

  EXPECT_TRUE(in_colours(s, 3, 21, length_of(no_database), grey_on_black));
  EXPECT_TRUE(in_colours(s, 12, 1, 78, grey_on_black));
  EXPECT_EQ(s.cursor().row, 3);
  // The message has 43 characters, so the cursor stands right after it in column 64.
  EXPECT_EQ(s.cursor().col, 21 + length_of(no_database));
  EXPECT_TRUE(s.cursor_visible());
}

// The screen's texts are never translated: in a Russian locale, whose
// catalogue the program has, every cell of its first screens is the same.
TEST(Program, TheScreenIsTheSameInARussianLocale) {
  std::vector<std::string> screens[2];
  const std::vector<std::pair<std::string, std::string>> locales[2] = {{},
                                                                       test::russian().variables};
  for (int l = 0; l < 2; ++l) {
    PtySession s(avto, {}, {.env = locales[l]});
    ASSERT_NO_FATAL_FAILURE(wait_for_start_up_message(s));
    screens[l].push_back(screen_cells(s));
    ASSERT_NO_FATAL_FAILURE(open_main_menu(s));
    screens[l].push_back(screen_cells(s));
  }
  EXPECT_EQ(screens[1], screens[0]);
}

TEST(Program, AKeyShowsTheMainMenuAndEscEndsTheProgram) {
  PtySession s(avto);
  ASSERT_NO_FATAL_FAILURE(open_main_menu(s));
  EXPECT_EQ(s.text(5, 28, 1), "┌");
  EXPECT_EQ(s.text(15, 51, 1), "┘");
  EXPECT_TRUE(in_colours(s, 5, 28, 24, grey_on_blue));
  EXPECT_EQ(s.text(6, 29, 22), "  Коppекция данных    ");
  EXPECT_TRUE(in_colours(s, 6, 29, 22, black_on_grey));
  EXPECT_EQ(s.text(3, 1, 78), std::string(78, ' '));  // the start-up message is gone

  s.press(VTERM_KEY_ESCAPE);
  const std::optional<ExitStatus> status = s.wait_exit();
  ASSERT_TRUE(status) << s.screen_text();
  EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
  expect_terminal_restored(s, "$");
}

struct EndCase {
  std::string name;
  std::string database;  // avto.dat; none when empty
  // Drives the program from its start to the action that ends it; the loop then waits for the
  // exit.
  std::function<void(PtySession&)> end;
  ExitStatus status;
  std::string first_row = "$";  // the shell's screen, with what standard error got
};

TEST(Program, TheTerminalIsRestoredOnEveryEnd) {
  const std::vector<EndCase> cases = {
      {"Exit item",
       "",
       [](PtySession& s) {
         open_main_menu(s);
         pick(s, MainItem::quit);
       },
       {true, 0, 0}},
      {"a fatal error report",
       "x\r\n",
       [](PtySession& s) {
         ASSERT_TRUE(s.wait_for([&] {
           return s.screen_text().find("Press the SPACE bar") != std::string::npos;
         })) << s.screen_text();
         s.type(" ");
       },
       {true, 1, 0},
       "avto: error 1107: the line does not begin with the word avto: avto.dat, line 1"},
      {"SIGTERM in the main menu",
       "",
       [](PtySession& s) {
         open_main_menu(s);
         s.send_signal(SIGTERM);
       },
       {true, 128 + SIGTERM, 0}},
      {"SIGHUP at the start-up message",
       "",
       [](PtySession& s) {
         wait_for_start_up_message(s);
         s.send_signal(SIGHUP);
       },
       {true, 128 + SIGHUP, 0}},
  };
  for (const EndCase& e : cases) {
    SCOPED_TRACE(e.name);
    test::TempDir dir;
    if (!e.database.empty()) dir.write_file("avto.dat", e.database);
    PtySession s(avto, {}, {.directory = dir.path()});
    ASSERT_NO_FATAL_FAILURE(e.end(s));
    const std::optional<ExitStatus> status = s.wait_exit();
    ASSERT_TRUE(status) << s.screen_text();
    EXPECT_EQ(*status, e.status);
    expect_terminal_restored(s, e.first_row);
  }
}

TEST(Program, AResizeChangesNothingInTheMainMenu) {
  PtySession s(avto);
  ASSERT_NO_FATAL_FAILURE(open_main_menu(s));
  s.press(VTERM_KEY_DOWN);
  s.press(VTERM_KEY_DOWN);
  // The snapshot must wait for the bar to arrive, or it could catch the menu between two moves and
  // never match again.
  ASSERT_TRUE(s.wait_for([&] { return bar_on(s, 2); })) << s.screen_text();
  const std::string before = screen_cells(s);

  s.resize(20, 60);
  // Waiting for the message proves that the program has acted on the small size. Without it the
  // two resizes could merge into one that changes nothing.
  ASSERT_TRUE(s.wait_for_text(0, 0, "Окно 60 x 20")) << s.screen_text();
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for([&] { return screen_cells(s) == before; })) << s.screen_text();

  s.press(VTERM_KEY_UP);  // the bar moves on from where it stood
  // Row 2 must also have lost the bar, since a bar left behind would satisfy the first condition
  // alone.
  EXPECT_TRUE(s.wait_for([&] { return bar_on(s, 1) && !bar_on(s, 2); })) << s.screen_text();
}

TEST(Program, AResizeChangesNothingInALineBeingTyped) {
  PtySession s(avto);
  ASSERT_NO_FATAL_FAILURE(open_main_menu(s));
  pick(s, MainItem::new_record);  // the form asks for the make first
  ASSERT_TRUE(s.wait_for_text(4, "Введите МАРКУ")) << s.screen_text();
  s.type("Волга");
  s.press(VTERM_KEY_LEFT);
  ASSERT_TRUE(s.wait_for([&] { return s.text(4, 26, 6) == "Волга " && s.cursor().col == 30; }))
      << s.screen_text();
  const std::string before = screen_cells(s);

  s.resize(24, 80);
  ASSERT_TRUE(s.wait_for_text(0, 0, "Окно 80 x 24")) << s.screen_text();
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for([&] { return screen_cells(s) == before && s.cursor().col == 30; }))
      << s.screen_text();

  s.type("-М");  // typed at the cursor, which stayed before the last letter
  EXPECT_TRUE(s.wait_for([&] { return s.text(4, 26, 8) == "Волг-Ма "; })) << s.screen_text();
}

// ---- Without a terminal ----

TEST(Program, WithoutATerminalEndsWithStatus2AndOneLine) {
  const test::TempDir dir;
  const test::Finished run = test::run_without_terminal(avto, {}, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // Needed before the next check: for an empty string find gives npos, and size() - 1 wraps round
  // to the same value, so the comparison would pass.
  ASSERT_FALSE(run.err.empty());
  // The first line break is also the last byte, which means exactly one line, properly ended.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

TEST(Program, WithoutAUsableTerminalEndsWithStatus2AndAMessage) {
  struct Case {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    std::string term;
  };
  const std::vector<Case> cases = {
      {"output redirected", "/bin/sh", {"-c", "exec '" + avto + "' > out.txt"}, "xterm-256color"},
      {"an unknown terminal type", avto, {}, "no-such-terminal"},
      {"a terminal that cannot place the cursor", avto, {}, "dumb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    // The terminal library keeps a block it allocated for the failed start.
    dir.write_file("lsan.supp", "leak:new_prescr\n");
    // Matters only in a build with the leak sanitizer, where a reported leak would replace the
    // exit status the test expects.
    const std::string lsan = "suppressions=" + (dir.path() / "lsan.supp").string();
    PtySession s(c.program, c.args,
                 {.term = c.term, .env = {{"LSAN_OPTIONS", lsan}}, .directory = dir.path()});
    const std::optional<ExitStatus> status = s.wait_exit();
    ASSERT_TRUE(status) << s.screen_text();
    EXPECT_EQ(*status, (ExitStatus{true, 2, 0})) << s.screen_text();
    EXPECT_NE(s.row_text(0), "$") << "no message\n" << s.screen_text();
    // Only the cases that start the program directly fail over the terminal type; in the
    // redirected case the type is a usable one.
    if (c.program == avto) {
      EXPECT_NE(s.row_text(0).find("TERM=" + c.term), std::string::npos) << s.screen_text();
    }
    EXPECT_FALSE(s.alt_screen());
  }
}

}  // namespace
}  // namespace avto::e2e
