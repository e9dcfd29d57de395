// The register on the screen on the server, through pseudo-terminals: two
// copies of the real program share one register.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "server/test_server.h"

namespace avto::e2e {
namespace {

class SharedRegister : public ::testing::Test {
 protected:
  SharedRegister() { db.let_role_create(); }

  // A copy on the test's database, past the start-up message.
  PtySession& start(std::optional<PtySession>& copy) {
    copy.emplace(AVTO_BINARY, std::vector<std::string>{"--database", db.role_conninfo()});
    EXPECT_TRUE(copy->wait_for_text(3, 21, "База загружена")) << copy->screen_text();
    copy->type(" ");
    wait_main_menu(*copy);
    return *copy;
  }

  static void wait_main_menu(PtySession& copy) {
    ASSERT_TRUE(copy.wait_for_text(5, 28, "┌──── Главное меню ────┐")) << copy.screen_text();
  }

  static void wait_text(PtySession& copy, int row, std::string_view text) {
    ASSERT_TRUE(copy.wait_for_text(row, text)) << copy.screen_text();
  }

  static void type_record(PtySession& copy, std::string_view make) {
    copy.type(std::string(make) + "\r1985\r10234\r20567\rА123АА\rИванов\rИван\rИванович\rЮжный\r");
  }

  // Browses the register: its rows' first columns, then back to the menu.
  static void expect_browse(PtySession& copy, std::vector<std::string> rows) {
    pick(copy, 3);
    for (std::size_t i = 0; i < rows.size(); ++i) wait_text(copy, 9 + static_cast<int>(i), rows[i]);
    wait_text(copy, 9 + static_cast<int>(rows.size()), "╚══╩");
    copy.type("x");
    wait_main_menu(copy);
  }

  static void end(PtySession& copy) {
    pick(copy, 8);
    const std::optional<ExitStatus> status = copy.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0}));
  }

  test::TestDatabase db;
  std::optional<PtySession> first;
  std::optional<PtySession> second;
};

// The second copy's form shows number 1, which the first takes meanwhile:
// the record gets 2 and the message says so; each copy then browses both.
TEST_F(SharedRegister, TwoCopiesEnteringGetNumbersOfTheirOwnAndSeeEachOthersRecords) {
  PtySession& a = start(first);
  PtySession& b = start(second);
  pick(b, 6);
  wait_text(b, 2, " ПОРЯДКОВЫЙ НОМЕР      : 1");
  pick(a, 6);
  wait_text(a, 2, " ПОРЯДКОВЫЙ НОМЕР      : 1");
  type_record(a, "Волга");
  wait_main_menu(a);
  type_record(b, "Чайка");
  wait_text(b, 10, "Запись внесена под номером 2.");
  b.type("x");
  wait_main_menu(b);
  expect_browse(a, {"║1 ║Волга", "║2 ║Чайка"});
  expect_browse(b, {"║1 ║Волга", "║2 ║Чайка"});
  EXPECT_EQ(db.admin("SELECT string_agg(number || make, ',' ORDER BY place) FROM avto_records"),
            "1Волга,2Чайка");
  end(a);
  end(b);
}

// A correction of a record another copy deleted after it was chosen changes
// nothing; the message says so and the register is refreshed.
TEST_F(SharedRegister, ACorrectionThatLosesToADeletionChangesNothing) {
  PtySession& a = start(first);
  pick(a, 6);
  type_record(a, "Волга");
  wait_main_menu(a);
  PtySession& b = start(second);

  pick(a, 1);
  wait_text(a, 3, "Выбоp по");
  pick(a, 1);  // by record number
  wait_text(a, 3, "Значения");
  pick(a, 1);
  wait_text(a, 4, " МАРКА        : Волга");

  pick(b, 2);
  wait_text(b, 3, "Выбоp по");
  pick(b, 1);
  wait_text(b, 3, "Значения");
  pick(b, 1);
  wait_main_menu(b);

  a.type("\x19");
  a.type("Чайка\r");
  for (int i = 0; i < 8; ++i) a.press(VTERM_KEY_ENTER);
  wait_text(a, 9, "Запись изменена другим оператором.");
  a.type("x");
  wait_main_menu(a);
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_records"), "0");
  pick(a, 3);
  wait_text(a, 9, "╚══╩");
  a.type("x");
  wait_main_menu(a);
  end(a);
  end(b);
}

}  // namespace
}  // namespace avto::e2e
