// The server stopped at once while a record is typed on the screen, and
// started again: the operator is told, the record is kept in the copy's
// pending file, not shown as made, and committed once when the server is back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/steps.h"
#include "server/test_server.h"
#include "support/menu_keys.h"

namespace avto::e2e {
namespace {

void wait_rows(PtySession& copy, int first, const std::vector<std::string>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    ASSERT_TRUE(copy.wait_for_text(first + static_cast<int>(i), rows[i])) << copy.screen_text();
}

// The message window's rows, then a key, then the main menu or the command.
void read_message(PtySession& copy, const std::vector<std::string>& rows) {
  wait_rows(copy, 9, rows);
  copy.type("x");
}

std::vector<std::string> pending_files(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".pending") names.push_back(entry.path().filename());
  return names;
}

TEST(ScreenOnARestartedServer, ARecordTypedWhileTheServerIsDownIsCommittedOnceWhenItIsBack) {
  test::TestDatabase db;
  db.let_role_create();
  PtySession copy(AVTO_BINARY, {"--database", db.role_conninfo()});
  past_the_start(copy, "База загружена");

  pick(copy, MainItem::new_record);
  ASSERT_TRUE(copy.wait_for_text(2, " ПОРЯДКОВЫЙ НОМЕР      : 1")) << copy.screen_text();
  copy.type("Волга\r1985\r");
  ASSERT_TRUE(copy.wait_for_text(8, "Введите N ДВИГАТЕЛЯ   :")) << copy.screen_text();
  ASSERT_TRUE(test::run_test_server("crash"));
  copy.type("10234\r20567\rА123АА\rИванов\rИван\rИванович\rЮжный\r");
  // The closed connection is tried once more before anything is said.
  read_message(copy, {"Нет связи с сервером базы:", "сервер не принимает подключений"});
  wait_main_menu(copy);
  EXPECT_EQ(pending_files(copy.directory()).size(), 1u);

  // Still down: the command says so, and the record is not shown as made.
  pick(copy, MainItem::browse);
  read_message(copy, {"Нет связи с сервером базы:", "сервер не принимает подключений"});
  expect_browse_rows(copy, {});

  ASSERT_TRUE(test::run_test_server("restart"));
  pick(copy, MainItem::browse);
  read_message(copy, {"Связь с сервером базы восстановлена.", "Внесено сохраненных изменений: 1."});
  expect_browse_rows(copy, {"║1 ║Волга    ║1985 ║10234║20567║А123АА"});
  EXPECT_EQ(db.admin("SELECT string_agg(number || make || district, ',') FROM avto_records"),
            "1ВолгаЮжный");
  EXPECT_TRUE(pending_files(copy.directory()).empty());

  quit_from_main_menu(copy);
}

// Until the screen says `text`, anywhere.
void wait_told(PtySession& copy, std::string_view text) {
  ASSERT_TRUE(copy.wait_for([&] { return copy.screen_text().find(text) != std::string::npos; }))
      << copy.screen_text();
}

// The keys that choose `item` of the main menu as the terminal sends them,
// for one write with what follows them.
std::string menu_bytes(MainItem item) {
  std::string bytes;
  for (const std::string& key :
       test::pick_keys<std::string>(test::menu_item(item), "\x1bOA", "\x1bOB", "\r"))
    bytes += key;
  return bytes;
}

// Starts the crashed server again however the test ends, for those after it.
struct StartedAgain {
  ~StartedAgain() {
    if (!started) test::run_test_server("restart");
  }
  bool started = false;
};

// A window that says the server is out of reach comes unasked: the keys the
// operator typed on before it appeared neither close it nor reach what
// follows it. They are the make, typed with the command that met the outage,
// and the menu's keys, typed with the record's last Enter.
TEST(ScreenOnARestartedServer, KeysTypedAheadOfAnOutageWindowAreDroppedWithTheBell) {
  test::TestDatabase db;
  db.let_role_create();
  PtySession copy(AVTO_BINARY, {"--database", db.role_conninfo()});
  past_the_start(copy, "База загружена");
  StartedAgain server;
  ASSERT_TRUE(test::run_test_server("crash"));

  int bells = copy.bells();
  copy.type(menu_bytes(MainItem::new_record) + "Нива");
  wait_told(copy, "Изменения других операторов не получены.");
  EXPECT_EQ(copy.bells(), bells + 1) << "for the keys dropped";
  copy.type("x");
  ASSERT_TRUE(copy.wait_for_text(2, " ПОРЯДКОВЫЙ НОМЕР      : 1")) << copy.screen_text();

  bells = copy.bells();
  copy.type("Лада\r1985\r10234\r20567\rА123АА\rИванов\rИван\rИванович\rЮжный\r" +
            menu_bytes(MainItem::deletion));
  wait_told(copy, "Изменение сохранено");
  EXPECT_EQ(copy.bells(), bells + 1) << "for the keys dropped";
  copy.type("x");
  wait_main_menu(copy);

  ASSERT_TRUE(test::run_test_server("restart"));
  server.started = true;
  pick(copy, MainItem::browse);
  read_message(copy, {"Связь с сервером базы восстановлена.", "Внесено сохраненных изменений: 1."});
  expect_browse_rows(copy, {"║1 ║Лада     ║1985 ║10234║20567║А123АА"});
  quit_from_main_menu(copy);
}

}  // namespace
}  // namespace avto::e2e
