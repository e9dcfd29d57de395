/*
 * Runs the whole program on scripted keys and checks what comes out: the screens shown, the exit
 * status, the register and the windows left open. The keys are queued first, the run then plays
 * them to its end, and only afterwards are the recorded screens examined, by index or by searching
 * for one that fits. The first key of a script answers the start-up message; the main menu gets
 * the next. The fixture gives each test its own directory, so avto.dat is there only when the test
 * writes it.
 */
#include "app/program.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fatal.h"
#include "support/files.h"
#include "support/menu_keys.h"
#include "support/screen_rows.h"
#include "support/scripted_console.h"
#include "support/scripted_terminal.h"
#include "system/fatal_error.h"

namespace avto {
namespace {

using test::cells_utf8;
using test::cp;
using test::MainItem;
using test::pick;
using Start = test::ScriptedConsole::Start;
namespace key = test::key;

// Runs the program to its end; the exit status.
int exit_status(Console& console, RecordStore& store) {
  // The program ends by throwing, from whatever depth of menus and prompts it has reached, and the
  // exception carries the status. A FatalError has no handler here.
  try {
    run_program(console, store);
  } catch (const ProgramEnded& end) {
    return end.status;
  }
}

// The program in a fresh working directory of its own, on a console it
// opens the main window of itself.
class Program : public ::testing::Test, protected test::ScriptedConsole {
 protected:
  Program() : ScriptedConsole(Start::blank) {}

  int run() { return exit_status(console, store); }

  void choose(MainItem item) { terminal.type(pick(item)); }

  static bool menu_is_up(const Screen& s) {
    // The 24 cells are the menu's whole top edge, title included, so another window covering part
    // of it counts as no menu.
    return cells_utf8(s, 5, 28, 24) == "┌──── Главное меню ────┐";
  }

  // The main menu is up with the bar on item `item`.
  static bool menu_shows_bar_on(const Screen& s, int item) {
    if (!menu_is_up(s)) return false;
    // Item i stands on row 5 + i, and columns 29 to 50 lie between the frame's sides at 28 and 51.
    // Attribute 112 is 7 with its colours swapped. The other items must be plain 7 over their full
    // width, so a second bar left behind fails too.
    for (int i = 1; i <= 9; ++i) {
      const std::uint8_t expected = i == item ? 112 : 7;
      for (int col = 29; col <= 50; ++col)
        if (s.at(5 + i, col).attr != expected) return false;
    }
    return true;
  }

  // The first screen shown after screen `from` that `holds`; fails the test when none.
  template <typename Predicate>
  const Screen& shown_after(std::size_t from, Predicate holds, std::size_t* at = nullptr) {
    // Screen `from` itself is the first one tried.
    for (std::size_t i = from; i < terminal.screens.size(); ++i)
      if (holds(terminal.screens[i])) {
        if (at) *at = i;
        return terminal.screens[i];
      }
    // This marks the test failed but does not stop it, so a reference must still be returned; the
    // static blank screen outlives the call. `at` keeps the caller's value.
    ADD_FAILURE() << "no such screen";
    static const Screen none;
    return none;
  }

  // 0xDA is the top left frame corner in code page 866, here the About window's; the main menu
  // starts lower, on row 5.
  static bool about_is_up(const Screen& s) { return s.at(2, 15).ch == 0xDA; }

  RecordStore store;
  test::TempDir dir{"avto-program"};
  // Built from dir's path, so it must be declared after dir; it is also destroyed before it.
  test::InDirectory in_dir{dir.path()};
};

TEST_F(Program, StartsWithTheMainWindowAndTheStartUpMessage) {
  terminal.type(" ").type(key::esc);
  EXPECT_EQ(run(), 0);

  // An assertion that stops the test, since the indexing below needs both screens.
  ASSERT_GE(terminal.screens.size(), 2u);
  const Screen& first = terminal.screens[0];
  EXPECT_EQ(cells_utf8(first, 0, 0, 80),
            "┌─────────────────────── ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ ───────────────────────┐");
  EXPECT_EQ(first.at(0, 0).attr, 23);
  EXPECT_EQ(first.at(24, 79).attr, 23);
  EXPECT_EQ(cells_utf8(first, 3, 21, 43), "Нет базы на диске. Нажмите любую клавишу...");
  EXPECT_EQ(first.at(3, 21).attr, 7);
  EXPECT_FALSE(menu_shows_bar_on(first, 1)) << "the menu waits for the key";

  const Screen& menu = terminal.screens[1];
  EXPECT_TRUE(menu_shows_bar_on(menu, 1));
  EXPECT_EQ(test::row_utf8(menu, 3), "│" + std::string(78, ' ') + "│") << "the message is cleared";
  // The p's in these item names are Latin letters among Cyrillic ones. Retyped in Cyrillic they
  // look the same but no longer compare equal.
  EXPECT_EQ(cells_utf8(menu, 6, 28, 24), "│  Коppекция данных    │");
  EXPECT_EQ(cells_utf8(menu, 14, 28, 24), "│  О пpогpамме         │");
}

TEST_F(Program, EndsOnEscTheQuitItemAndTheEndOfInput) {
  struct Case {
    const char* name;
    std::string keys;
    int windows_left;  // a menu whose key read fails stays open
  };
  const std::string quit_and_more = pick(MainItem::quit) + "not read";
  const Case cases[] = {
      {"Esc", " " + key::esc, 1},
      {"the quit item", " " + quit_and_more, 1},
      {"Ctrl-Z in the menu", " " + key::ctrl_z, 2},
      {"end of input in the menu", " ", 2},
      {"end of input at the start-up message", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A console and a register for each case, as the windows one run leaves open would add to the
    // next one's depth.
    test::ScriptedConsole run(Start::blank);
    RecordStore s;
    run.terminal.type(c.keys);
    EXPECT_EQ(exit_status(run.console, s), 0);
    EXPECT_EQ(run.console.windows.depth(), c.windows_left);
  }
}

TEST_F(Program, AboutWindowOverTheBlankMainWindow) {
  terminal.type(" ");
  choose(MainItem::about);
  terminal.type("x").type(key::esc);
  EXPECT_EQ(run(), 0);

  std::size_t at = 0;
  const Screen& s = shown_after(0, about_is_up, &at);
  // The frame's corner is at row 2, column 15 and the window is 50 wide, so the interior starts
  // one cell further in and has 48 columns.
  const test::Interior about{3, 16, 48};
  EXPECT_EQ(cells_utf8(s, 2, 15, 50), "┌────────────────── О пpогpамме ─────────────────┐");
  EXPECT_EQ(s.at(2, 15).attr, 7);
  EXPECT_EQ(s.at(3, 16).attr, 23);
  const std::pair<int, std::string> rows[] = {
      {0, ""},
      {2, "       Инфоpмационно-спpавочная система"},
      {4, "       о техническом паспорте автомобиля"},
      {10, ""},
      {13, "             Нажмите на любую клавишу"},
      {17, ""},
  };
  for (const auto& [row, text] : rows) {
    SCOPED_TRACE(row);
    EXPECT_EQ(test::interior_row(s, row, about), text);
  }
  const std::string language = cells_utf8(s, 3 + 6, 16, 48);
  EXPECT_NE(language.find("C++20"), std::string::npos) << language;
  // This row only has to hold something; its wording is left open.
  EXPECT_NE(cells_utf8(s, 3 + 8, 16, 48).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(cells_utf8(s, 3 + 10, 16, 34), std::string(34, ' '));
  // The blank main window and its frame stay visible around it.
  EXPECT_EQ(cells_utf8(s, 1, 1, 78), std::string(78, ' '));
  EXPECT_EQ(s.at(10, 0).ch, 0xB3);

  const Screen& after = terminal.screens.at(at + 1);
  EXPECT_TRUE(menu_shows_bar_on(after, 1)) << "back with item 1 highlighted";
  EXPECT_EQ(after.at(2, 15).ch, ' ') << "the About window is gone";
}

TEST_F(Program, EveryCommandThatCompletesBringsTheMenuBackOnItemOne) {
  terminal.type(" ");
  choose(MainItem::about);
  terminal.type(key::f10);   // any key ends the About wait
  choose(MainItem::browse);  // the empty register
  terminal.type("x");
  terminal.type(key::down).type(key::down).type(key::esc);
  EXPECT_EQ(run(), 0);

  // Each time the menu comes up (after the start-up message, About and
  // browse) its bar is on item 1.
  int menus = 0;
  for (std::size_t i = 0; i < terminal.screens.size(); ++i) {
    // Only a screen with the menu that follows one without it counts as the menu coming up. The
    // screens after the two Down keys still have the menu before them, so their bar is not
    // checked.
    const bool menu_before = i > 0 && menu_is_up(terminal.screens[i - 1]);
    if (menu_is_up(terminal.screens[i]) && !menu_before) {
      EXPECT_TRUE(menu_shows_bar_on(terminal.screens[i], 1)) << "screen " << i;
      ++menus;
    }
  }
  EXPECT_EQ(menus, 3);
}

TEST_F(Program, AScanCodeLeftAtTheAboutWaitReachesTheMainMenu) {
  terminal.type(" ");
  choose(MainItem::about);
  // Alt-D: the wait takes the 0; its scan code 32 is a space to the menu,
  // which chooses item 1 at once.
  terminal.type(key::ext(32));
  terminal.type(key::esc);  // Esc in the record chooser
  EXPECT_EQ(run(), 0);
  // Esc in the chooser ends the program with the command's window still open, so the number of the
  // top window tells which command ran.
  EXPECT_EQ(console.windows.current_number(), 21) << "the correction form was opened";
}

TEST_F(Program, ACommandThatGivesUpEndsTheProgramWithItsWindowsLeft) {
  terminal.type(" ");
  choose(MainItem::new_record);
  terminal.type(cp("Волга")).type(key::esc);
  EXPECT_EQ(run(), 0);
  // The main window and the entry form: the menu had closed before the command ran.
  EXPECT_EQ(console.windows.depth(), 2);
  EXPECT_EQ(console.windows.current_number(), 7);
  EXPECT_TRUE(store.all_records().empty());
}

TEST_F(Program, LoadsTheDatabaseAtStartUp) {
  test::write_bytes("avto.dat", "avto(1,\"M\",1985,1,2,\"P\",\"S\",\"F\",\"O\",\"D\")\r\n");
  terminal.type(" ").type(key::esc);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(store.all_records().size(), 1u);
  EXPECT_EQ(cells_utf8(terminal.screens[0], 3, 21, 40), "База загружена. Нажмите любую клавишу...");
}

TEST_F(Program, AMalformedDatabaseAtStartUpIsAFatalError) {
  test::write_bytes("avto.dat",
                    "avto(1,\"M\",1985,1,2,\"P\",\"S\",\"F\",\"O\",\"D\")\r\n"
                    "auto(2)\r\n");
  terminal.type(" ");
  // Calls run_program directly, because run() handles only the normal end.
  if (const auto e = test::fatal_error([&] { run_program(console, store); })) {
    EXPECT_EQ(e->number(), 1107);
    EXPECT_EQ(e->file_name(), "avto.dat");
    EXPECT_EQ(e->line(), 2);
  }
}

}  // namespace
}  // namespace avto
