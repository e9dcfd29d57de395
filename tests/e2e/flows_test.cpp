// Whole flows through the real program, keys in and screen and file out.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "e2e/pty_session.h"
#include "e2e/steps.h"
#include "support/scripted_terminal.h"

namespace avto::e2e {
namespace {

using test::cp;

const std::string avto = AVTO_BINARY;

// One database line as the program writes it; texts given in UTF-8.
std::string record_line(int number, std::string_view make, int year, int engine, int chassis,
                        std::string_view plate, std::string_view surname, std::string_view first,
                        std::string_view patronymic, std::string_view district) {
  const auto q = [](std::string_view t) {
    const std::string text = cp(t);
    return "\"" + text + "\"";
  };
  return "avto(" + std::to_string(number) + "," + q(make) + "," + std::to_string(year) + "," +
         std::to_string(engine) + "," + std::to_string(chassis) + "," + q(plate) + "," +
         q(surname) + "," + q(first) + "," + q(patronymic) + "," + q(district) + ")\r\n";
}

const std::string volga =
    record_line(1, "Волга", 1985, 10234, 20567, "А123АА", "Иванов", "Иван", "Иванович", "Южный");
const std::string moskvich =
    record_line(2, "Москвич", 1990, 311, 412, "В456ВВ", "Петров", "Петр", "Петрович", "Западный");
const std::string zhiguli =
    record_line(3, "Жигули", 1985, 7, 8, "С789СС", "Сидоров", "Иван", "Сидорович", "Севеpный");

class Flow : public ::testing::Test {
 protected:
  // Starts the program and passes the start-up message.
  void start(std::string_view database = {}, bool with_database = false) {
    if (with_database) dir.write_file("avto.dat", database);
    session.emplace(avto, std::vector<std::string>{}, SessionOptions{.directory = dir.path()});
    past_the_start(*session, with_database ? "База загружена" : "Нет базы на диске");
  }

  void wait_main_menu() { e2e::wait_main_menu(*session); }

  // Chooses an item of the menu on the screen.
  template <class Item>
  void choose(Item item) {
    pick(*session, item);
  }

  void wait_text(int row, int col, std::string_view text) {
    ASSERT_TRUE(session->wait_for_text(row, col, text)) << session->screen_text();
  }

  void end_with_esc() {
    session->press(VTERM_KEY_ESCAPE);
    const std::optional<ExitStatus> status = session->wait_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0}));
  }

  test::TempDir dir;
  std::optional<PtySession> session;
};

// The bar is light grey (attribute 112) on the item's row, the other items grey on black.
bool bar_on(const PtySession& s, int item) {
  for (int i = 1; i <= 9; ++i) {
    const TermCell c = s.cell(5 + i, 30);
    if ((c.bg == 7) != (i == item)) return false;
  }
  return true;
}

TEST_F(Flow, TheMenuBarMovesAboutComesAndGoesAndQuitEnds) {
  start();
  EXPECT_TRUE(session->wait_for([&] { return bar_on(*session, 1); })) << session->screen_text();
  session->press(VTERM_KEY_DOWN);
  EXPECT_TRUE(session->wait_for([&] { return bar_on(*session, 2); })) << session->screen_text();

  choose(from_bar_on(MainItem::deletion, MainItem::about));
  wait_text(2, 15, "┌────────────────── О пpогpамме ─────────────────┐");
  wait_text(16, 16, "             Нажмите на любую клавишу");
  EXPECT_EQ(session->cell(4, 30).bg, 4) << "light grey on blue";
  session->press(VTERM_KEY_DOWN);  // its scan code 80 is a 'P' to the menu, which chooses nothing
  wait_main_menu();
  EXPECT_TRUE(session->wait_for([&] { return bar_on(*session, 1); })) << session->screen_text();

  quit_from_main_menu(*session);
}

TEST_F(Flow, ARecordTypedInCyrillicIsBrowsedAndSavedAsCodePage866) {
  start();
  choose(MainItem::new_record);
  wait_text(2, 1, " ПОРЯДКОВЫЙ НОМЕР      : 1");
  session->type("Волга\r1985\r10234\r20567\rА123АА\rИванов\rИван\rИванович\rЮжный\r");

  pick_main_menu_item(*session, MainItem::browse);
  // The record row: interior row 8 of the browse window, each field at its column.
  ASSERT_TRUE(session->wait_for_text(
      9, 2, "║1 ║Волга    ║1985 ║10234║20567║А123АА  ║Иванов ║Иван    ║Иванови║Южный    ║"))
      << session->screen_text();
  EXPECT_EQ(session->cell(9, 6).fg, 7);
  EXPECT_EQ(session->cell(9, 6).bg, 0);
  wait_text(11, 1, " Нажмите на любую клавишу...");
  session->type("x");

  pick_main_menu_item(*session, MainItem::save);
  wait_text(5, 15, "┌");
  choose(FileItem::avto_dat);
  wait_main_menu();
  EXPECT_EQ(dir.read_file("avto.dat"), volga);
  end_with_esc();
}

TEST_F(Flow, ASearchChosenWithTheKeysShowsTheRowsSharingTheYear) {
  start(volga + moskvich + zhiguli, true);
  choose(MainItem::search);
  wait_text(3, 28, "┌");
  choose(FieldItem::year);
  wait_text(3, 28, "┌── Значения ──┐");
  choose(value(3));  // the second 1985, from the third record: the first holder is found
  // The search window's table stands one row higher than the browse window's.
  wait_text(2, 2, "╔═══");
  wait_text(8, 2, "║1 ║Волга    ║1985 ║");
  wait_text(9, 2, "║3 ║Жигули   ║1985 ║7    ║8    ║С789СС  ║Сидоров║Иван    ║Сидоров║Севеpный ║");
  wait_text(10, 2, "╚══╩");
  wait_text(11, 1, " Нажмите на любую клавишу...");
  EXPECT_EQ(session->cell(9, 6).fg, 4) << "blue on light grey";
  EXPECT_EQ(session->cell(9, 6).bg, 7);
  session->type("x");
  wait_main_menu();
  end_with_esc();
}

TEST_F(Flow, ACorrectionAndADeletionThroughTheKeysAreSaved) {
  start(volga + moskvich + zhiguli, true);

  choose(MainItem::correction);
  wait_text(3, 28, "┌───── Выбоp по ─────┐");
  choose(FieldItem::number);
  wait_text(3, 28, "┌── Значения ──┐");
  choose(value(2));
  wait_text(4, 1, " МАРКА        : Москвич");
  session->type("\x19");  // Ctrl-Y empties the line
  session->type("Чайка\r");
  wait_text(6, 1, " ГОД ВЫПУСКА  : 1990");
  for (int i = 0; i < 8; ++i) session->press(VTERM_KEY_ENTER);

  pick_main_menu_item(*session, MainItem::deletion);
  wait_text(3, 28, "┌───── Выбоp по ─────┐");
  choose(FieldItem::number);
  wait_text(3, 28, "┌── Значения ──┐");
  choose(value(1));  // record 1

  pick_main_menu_item(*session, MainItem::save);
  wait_text(5, 15, "┌");
  choose(FileItem::avto_dat);
  wait_main_menu();
  const std::string chaika =
      record_line(2, "Чайка", 1990, 311, 412, "В456ВВ", "Петров", "Петр", "Петрович", "Западный");
  EXPECT_EQ(dir.read_file("avto.dat"), zhiguli + chaika);
  end_with_esc();
}

}  // namespace
}  // namespace avto::e2e
