// The real program under the terminal types operators meet (xterm and VTE,
// tmux and screen, the Linux console, rxvt, VT220): each family's bytes for
// the editing keys at an input line, terminals it cannot drive, a terminal
// too small for it, and the screen it leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/steps.h"

namespace avto::e2e {
namespace {

const std::string avto = AVTO_BINARY;

// The bytes a family of terminals sends for the keys the test presses.
struct Family {
  std::string term;
  std::string ctrl_left, ctrl_right, home, end;
};

const std::vector<Family> families = {
    {"xterm-256color", "\x1b[1;5D", "\x1b[1;5C", "\x1bOH", "\x1bOF"},
    {"screen", "\x1b[1;5D", "\x1b[1;5C", "\x1b[1~", "\x1b[4~"},
    {"linux", "\x1b[1;5D", "\x1b[1;5C", "\x1b[1~", "\x1b[4~"},
    {"vt220", "\x1b[1;5D", "\x1b[1;5C", "\x1b[1~", "\x1b[4~"},
    {"rxvt", "\x1bOd", "\x1bOc", "\x1b[7~", "\x1b[8~"},
};

// The start-up message, then the main menu, then the new-record form at its
// first prompt, the make, typed from screen column 26 of row 4.
void open_new_record_form(PtySession& s) {
  ASSERT_TRUE(s.wait_for([&] {
    return s.text(3, 21, 10) == "Нет базы н" && s.text(24, 79, 1) == "┘";
  })) << s.screen_text();
  s.type(" ");
  ASSERT_TRUE(s.wait_for_text(5, 33, " Главное меню ")) << s.screen_text();
  pick(s, MainItem::new_record);
  ASSERT_TRUE(s.wait_for_text(4, "Введите МАРКУ")) << s.screen_text();
}

constexpr int line_col = 26;

// Until the input line holds `text` with the cursor `cursor` characters in.
bool line_is(PtySession& s, const std::string& text, int cursor) {
  return s.wait_for([&] {
    return s.text(4, line_col, 20) == text + std::string(20 - text.size(), ' ') &&
           s.cursor().col == line_col + cursor;
  });
}

TEST(Keys, TheEditingKeysOfEveryTerminalFamilyAtAnInputLine) {
  for (const Family& f : families) {
    SCOPED_TRACE(f.term);
    PtySession s(avto, {}, {.term = f.term});
    ASSERT_NO_FATAL_FAILURE(open_new_record_form(s));
    const std::string typed = "abcdefghijklmnop";
    s.type(typed);
    ASSERT_TRUE(line_is(s, typed, 16)) << s.screen_text();

    s.write_bytes(f.ctrl_left);
    EXPECT_TRUE(line_is(s, typed, 8)) << "Ctrl-Left: eight back\n" << s.screen_text();
    s.write_bytes(f.home);
    EXPECT_TRUE(line_is(s, typed, 0)) << "Home\n" << s.screen_text();
    s.write_bytes(f.ctrl_right);
    EXPECT_TRUE(line_is(s, typed, 8)) << "Ctrl-Right: eight on\n" << s.screen_text();
    s.write_bytes(f.end);
    EXPECT_TRUE(line_is(s, typed, 16)) << "End\n" << s.screen_text();

    // A sequence of no key, then a character to show it has been read.
    s.write_bytes("\x1b[99;9x");
    s.type("q");
    EXPECT_TRUE(line_is(s, typed + "q", 17)) << "the sequence inserted something\n"
                                             << s.screen_text();

    s.write_bytes("\x7f");  // Backspace, the pseudo-terminal's erase character
    EXPECT_TRUE(line_is(s, typed, 16)) << "one Backspace, one character\n" << s.screen_text();
  }
}

// What terminals send besides keys (a title string, a mouse click, the
// replies to queries, 8-bit controls) is no key: the line stays as it was,
// and what follows is read as typed.
TEST(Keys, ControlStringsMouseReportsAndC1ControlsChangeNothingAtAnInputLine) {
  PtySession s(avto);
  ASSERT_NO_FATAL_FAILURE(open_new_record_form(s));
  s.type("abcdef");
  s.write_bytes("\x1b[D\x1b[D");
  ASSERT_TRUE(line_is(s, "abcdef", 4)) << s.screen_text();
  const struct {
    const char* what;
    std::string bytes;
  } sent[] = {
      {"an OSC title string ended by BEL", "\x1b]0;title\x07"},
      {"an OSC colour reply", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
      {"an X10 mouse click", "\x1b[M *%"},
      {"an X10 mouse click far right", "\x1b[M \xff\xa0"},
      {"a DCS reply", "\x1bP1$r0m\x1b\\"},
      {"an APC string", "\x1b_Gi=1;OK\x1b\\"},
      {"a 9B CSI",
       "\x9b"
       "5A"},
      {"a 9B CSI mouse report", "\x9b<0;10;5M"},
      {"a UTF-8 OSC",
       "\xc2\x9d"
       "0;title\xc2\x9c"},
  };
  std::string marks;
  for (const auto& [what, bytes] : sent) {
    SCOPED_TRACE(what);
    s.write_bytes(bytes);
    s.type("q");
    marks += "q";
    EXPECT_TRUE(line_is(s, "abcd" + marks + "ef", 4 + static_cast<int>(marks.size())))
        << s.screen_text();
  }
  EXPECT_EQ(s.bells(), 0);
}

// Ctrl with the arrows in the older forms, the UTF-8 CSI, and the back-tab
// forms, which are no Esc and no Home.
TEST(Keys, OldCtrlFormsC1CsiAndBackTabAtAnInputLine) {
  PtySession s(avto);
  ASSERT_NO_FATAL_FAILURE(open_new_record_form(s));
  const std::string typed = "abcdefghijklmnop";
  s.type(typed);
  s.write_bytes("\x1b[H");
  ASSERT_TRUE(line_is(s, typed, 0)) << s.screen_text();
  s.write_bytes("\x1b[5C");
  EXPECT_TRUE(line_is(s, typed, 8)) << "ESC [ 5 C: Ctrl-Right, eight on\n" << s.screen_text();
  s.write_bytes("\x1bO5C");
  EXPECT_TRUE(line_is(s, typed, 16)) << "ESC O 5 C: Ctrl-Right\n" << s.screen_text();
  s.write_bytes("\x1b[5D");
  EXPECT_TRUE(line_is(s, typed, 8)) << "ESC [ 5 D: Ctrl-Left\n" << s.screen_text();
  s.write_bytes(
      "\xc2\x9b"
      "D");
  EXPECT_TRUE(line_is(s, typed, 7)) << "U+009B D: Left\n" << s.screen_text();
  s.write_bytes("\x1b\t");
  s.write_bytes("\x1b[~");
  s.type("z");
  EXPECT_TRUE(line_is(s, "abcdefgzhijklmnop", 8))
      << "Esc-Tab and ESC [ ~ are Shift-Tab: neither gives up nor goes home\n"
      << s.screen_text();
}

// A slow link splits an arrow after its Esc. The pause is what the test
// sends, not a wait for the program: however late the program reads, the
// two parts reach it at most that far apart.
TEST(Keys, ESCDELAYLetsASplitSequenceStayOneKey) {
  PtySession s(avto, {}, {.env = {{"ESCDELAY", "2000"}}});
  ASSERT_NO_FATAL_FAILURE(open_new_record_form(s));
  s.type("abc");
  ASSERT_TRUE(s.wait_for([&] { return s.cursor().col == line_col + 3; })) << s.screen_text();
  s.write_bytes("\x1b");
  std::this_thread::sleep_for(300ms);
  s.write_bytes("[D");
  EXPECT_TRUE(s.wait_for([&] { return s.cursor().col == line_col + 2; }))
      << "Esc and [D are one Left; Esc alone would have given up\n"
      << s.screen_text();
}

TEST(Keys, ACharacterWithoutACodeRingsTheBellAndInsertsNothing) {
  PtySession s(avto);
  ASSERT_NO_FATAL_FAILURE(open_new_record_form(s));
  s.type("a€b");
  ASSERT_TRUE(s.wait_for([&] { return s.text(4, line_col, 3) == "ab " && s.bells() == 1; }))
      << s.screen_text();
}

TEST(Keys, BackspaceFollowsTheTtysEraseCharacter) {
  // stty erase ^H: the terminal's Backspace sends 08, and DEL is then Ctrl-Backspace.
  PtySession s("/bin/sh", {"-c", "stty erase '^H' && exec '" + avto + "'"});
  ASSERT_NO_FATAL_FAILURE(open_new_record_form(s));
  s.type("abc");
  ASSERT_TRUE(s.wait_for_text(4, line_col, "abc")) << s.screen_text();
  s.write_bytes("\b");
  ASSERT_TRUE(s.wait_for([&] { return s.text(4, line_col, 3) == "ab "; })) << s.screen_text();
  s.write_bytes("\x7f");
  EXPECT_TRUE(s.wait_for([&] { return s.text(4, line_col, 3) == "   "; }))
      << "DEL erases the whole line\n"
      << s.screen_text();
}

TEST(Keys, ATooSmallTerminalCanBeLeftWithEscOrCtrlZ) {
  for (const std::string key : {"\x1b", "\x1a"}) {
    SCOPED_TRACE(key == "\x1b" ? "Esc" : "Ctrl-Z");
    PtySession s(avto, {}, {.rows = 24});
    ASSERT_TRUE(s.wait_for_text(0, 0, "Окно 80 x 24")) << s.screen_text();
    EXPECT_TRUE(s.wait_for_text(1, 0, "Esc или Ctrl-Z - выход без сохранения")) << s.screen_text();
    s.write_bytes(key);
    const std::optional<ExitStatus> status = s.wait_exit();
    ASSERT_TRUE(status) << s.screen_text();
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
    EXPECT_TRUE(std::filesystem::is_empty(s.directory())) << "nothing written";
  }
}

TEST(Keys, WithoutAnAlternateScreenTheScreenIsClearedAtTheEnd) {
  for (const std::string term : {"linux", "vt220"}) {
    SCOPED_TRACE(term);
    PtySession s(avto, {}, {.term = term});
    ASSERT_TRUE(s.wait_for([&] { return s.text(24, 79, 1) == "┘"; })) << s.screen_text();
    s.type(" ");
    ASSERT_TRUE(s.wait_for_text(5, 33, " Главное меню ")) << s.screen_text();
    s.write_bytes("\x1b");  // Esc in the main menu ends the program
    ASSERT_TRUE(s.wait_exit()) << s.screen_text();
    for (int r = 0; r < 25; ++r) EXPECT_EQ(s.row_text(r), "") << s.screen_text();
    EXPECT_EQ(s.cursor().row, 24);
    EXPECT_EQ(s.cursor().col, 0);
  }
}

}  // namespace
}  // namespace avto::e2e
