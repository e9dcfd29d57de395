// A copy ended while it waits for a server that stopped answering, however
// it ends: the change typed is in its pending file from before it was sent,
// and the next start in that directory offers it and makes it once.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/steps.h"
#include "server/pending_changes.h"
#include "server/server_tables.h"
#include "server/test_server.h"
#include "support/delay_proxy.h"
#include "support/files.h"
#include "support/records.h"

namespace avto::e2e {
namespace {

bool has_pending_file(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".pending") return true;
  return false;
}

// The pending files and their locks in `dir`, by their last parts: "pending"
// with its mode, or "lock".
std::vector<std::string> pending_files(const std::filesystem::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".lock") found.emplace_back("lock");
    if (extension == ".pending")
      found.push_back(entry.status().permissions() == std::filesystem::perms(0600)
                          ? "pending 0600"
                          : "pending, others may read it");
  }
  std::ranges::sort(found);
  return found;
}

// Whether the condition came true within a generous time.
template <typename Condition>
bool eventually(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A record typed on a started copy, the link stalled before its last Enter.
void enter_over_a_stalled_link(PtySession& copy, test::DelayProxy& link) {
  past_the_start(copy, "База загружена");
  pick(copy, MainItem::new_record);
  ASSERT_TRUE(copy.wait_for_text(2, " ПОРЯДКОВЫЙ НОМЕР      : 1")) << copy.screen_text();
  copy.type("Волга\r1985\r10234\r20567\rА123АА\rИванов\rИван\rИванович\r");
  ASSERT_TRUE(copy.wait_for_text(20, "Введите РАЙОН")) << copy.screen_text();
  link.stall();
  copy.type("Южный\r");
}

// The one change an ended copy left, offered at the start, restored and
// sent, up to the main menu.
void restore_the_change_left(PtySession& next) {
  ASSERT_TRUE(next.wait_for([&] {
    return next.screen_text().find("Несохраненных изменений: 1, последнее") != std::string::npos;
  })) << next.screen_text();
  next.type("\r");  // the bar on "Восстановить"
  ASSERT_TRUE(next.wait_for_text(10, "Внесено сохраненных изменений: 1.")) << next.screen_text();
  next.type(" ");
  ASSERT_TRUE(next.wait_for_text(3, "Восстановлено изменений: 1 из 1")) << next.screen_text();
  next.type(" ");
  wait_main_menu(next);
}

TEST(EndedWhileWaiting, TheChangeTypedIsOfferedAtTheNextStartAndMadeOnce) {
  const struct {
    const char* how;
    int signal;
  } endings[] = {{"kill -9", SIGKILL}, {"kill -TERM", SIGTERM}, {"its terminal closed", SIGHUP}};
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.how);
    test::TestDatabase db;
    db.let_role_create();
    test::TempDir office("avto-ending");
    test::DelayProxy link("127.0.0.1", test::test_server().port, std::chrono::milliseconds(0));
    {
      PtySession copy(AVTO_BINARY, {"--database", db.role_conninfo_at(link.port())},
                      SessionOptions{.directory = office.path()});
      ASSERT_NO_FATAL_FAILURE(enter_over_a_stalled_link(copy, link));
      ASSERT_TRUE(eventually([&] { return has_pending_file(office.path()); }));
      copy.send_signal(ending.signal);
      ASSERT_TRUE(copy.wait_exit());
      // kill -9 the copy cannot see: its lock file stays, and is free.
      const std::vector<std::string> left = {"lock", "pending 0600"};
      EXPECT_EQ(pending_files(office.path()),
                ending.signal == SIGKILL ? left : std::vector<std::string>{left[1]});
    }
    link.resume();

    PtySession next(AVTO_BINARY, {"--database", db.role_conninfo()},
                    SessionOptions{.directory = office.path()});
    ASSERT_NO_FATAL_FAILURE(restore_the_change_left(next));
    EXPECT_EQ(db.admin("SELECT count(*) || make FROM avto_records GROUP BY make"), "1Волга");
    pick(next, MainItem::browse);
    expect_browse_rows(next, {"║1 ║Волга    ║1985 ║10234║20567║А123АА"});
    quit_from_main_menu(next);
    EXPECT_EQ(pending_files(office.path()), std::vector<std::string>{});
  }
}

// A copy that restored what an ended one left, and sent it, leaves no lock
// file when a signal ends it.
TEST(EndedAfterRestoring, NoLockFileIsLeft) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    test::TestDatabase db;
    db.let_role_create();
    test::TempDir office("avto-ending");
    {
      test::InDirectory here(office.path());
      PendingChanges ended(pending_server_line(ServerTables(db.role_conninfo()).place()), "ended");
      std::string reason;
      ASSERT_TRUE(ended.add(
          {PendingChange::Kind::enter, "ended-1", 1, {}, test::record(1, "Волга")}, reason))
          << reason;
    }
    PtySession next(AVTO_BINARY, {"--database", db.role_conninfo()},
                    SessionOptions{.directory = office.path()});
    ASSERT_NO_FATAL_FAILURE(restore_the_change_left(next));
    EXPECT_EQ(pending_files(office.path()), std::vector<std::string>{"lock"});
    next.send_signal(signal);
    const std::optional<ExitStatus> status = next.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 128 + signal}));
    EXPECT_EQ(pending_files(office.path()), std::vector<std::string>{});
    EXPECT_EQ(db.admin("SELECT count(*) FROM avto_records"), "1");
  }
}

// The screen answers while it waits: after half a second a window says
// so, and Esc there leaves the change kept for later; the bottom line then
// says what waits, until the server is back and takes it.
TEST(WaitingOnTheServer, EscStopsTheWaitAndTheChangeIsKeptAndSentLater) {
  test::TestDatabase db;
  db.let_role_create();
  test::TempDir office("avto-waiting");
  test::DelayProxy link("127.0.0.1", test::test_server().port, std::chrono::milliseconds(0));
  PtySession copy(AVTO_BINARY, {"--database", db.role_conninfo_at(link.port())},
                  SessionOptions{.directory = office.path()});
  ASSERT_NO_FATAL_FAILURE(enter_over_a_stalled_link(copy, link));
  ASSERT_TRUE(copy.wait_for_text(11, "│ Ждем ответа сервера базы...")) << copy.screen_text();
  copy.press(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(copy.wait_for([&] {
    return copy.screen_text().find("Изменение сохранено и внесется при восстановлении связи.") !=
               std::string::npos &&
           copy.screen_text().find("ожидание ответа прервано оператором") != std::string::npos;
  })) << copy.screen_text();
  copy.type("x");
  wait_main_menu(copy);
  // The screen may reach the terminal in more than one piece: waited for.
  const std::string footer =
      "└─ Сервер 127.0.0.1, база " + db.name() + "; ждут отправки: 1; нет связи ──";
  EXPECT_TRUE(copy.wait_for([&] { return copy.row_text(24).starts_with(footer); }))
      << copy.row_text(24);

  link.resume();
  pick(copy, MainItem::browse);
  ASSERT_TRUE(copy.wait_for_text(10, "Внесено сохраненных изменений: 1.")) << copy.screen_text();
  copy.type("x");
  expect_browse_rows(copy, {"║1 ║Волга    ║1985 ║10234║20567║А123АА"});
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_records"), "1");
  quit_from_main_menu(copy);
}

// A copy on a distant server (300 ms each way) opens its commands without
// waiting for the server, and still shows another operator's record soon:
// the main menu takes it in between the keys.
TEST(DistantServer, TheMainMenuKeepsTheRegisterCurrentInTheBackground) {
  test::TestDatabase db;
  db.let_role_create();
  test::TempDir office("avto-distant");
  test::DelayProxy link("127.0.0.1", test::test_server().port, std::chrono::milliseconds(300));
  PtySession copy(AVTO_BINARY,
                  {"--database", db.role_conninfo_at(link.port()) + " sslmode=disable"},
                  SessionOptions{.directory = office.path()});
  past_the_start(copy, "База загружена");
  pick(copy, MainItem::browse);  // the copy learns how far the server is
  expect_browse_rows(copy, {});

  db.admin(
      "INSERT INTO avto_records (number, make, year, engine_no, chassis_no, plate, surname, "
      "first_name, patronymic, district) VALUES (1, 'Нива', 1985, 10234, 20567, 'А123АА', "
      "'Иванов', 'Иван', 'Иванович', 'Южный')");
  // Browsed again and again until the record is there; each time the
  // command opens at once on what the copy has.
  ASSERT_TRUE(eventually([&] {
    pick(copy, MainItem::browse);
    const bool shown = copy.wait_for_text(9, "║1 ║Нива", std::chrono::milliseconds(500));
    copy.type("x");
    wait_main_menu(copy);
    return shown;
  }));
  quit_from_main_menu(copy);
}

}  // namespace
}  // namespace avto::e2e
