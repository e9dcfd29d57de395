// Waits on the server with a deadline: a link that stops without closing,
// and a colleague's open transaction on the record, are told within their
// deadlines, and the change is kept or refused, never lost nor made twice.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "server/server_storage.h"
#include "server/server_tables.h"
#include "server/sql_client.h"
#include "server/test_server.h"
#include "server/told_notices.h"
#include "storage/waiting.h"
#include "support/delay_proxy.h"
#include "support/files.h"
#include "support/records.h"
#include "system/cp866.h"

namespace avto {
namespace {

using test::TestDatabase;

// A copy started on the screen's storage through `conninfo`.
struct Copy {
  explicit Copy(const std::string& conninfo) : storage(store, conninfo) {
    storage.open();
    storage.start();
    storage.load_at_start();
  }
  RecordStore store;
  ServerStorage storage;
};

TEST(ServerDeadlines, AStalledLinkIsToldWithinItsDeadlineAndTheChangeIsKeptAndMadeOnce) {
  TestDatabase db;
  db.let_role_create();
  test::TempDir dir("avto-stall");
  test::InDirectory here(dir.path());
  test::DelayProxy link("127.0.0.1", test::test_server().port, std::chrono::milliseconds(0));
  // The link's deadline shortened, as the connection string may.
  Copy copy(db.role_conninfo_at(link.port()) + " tcp_user_timeout=1500 connect_timeout=2");
  test::ToldNotices told;
  told.add(copy.storage.enter(test::record(1, "before")).notices);

  link.stall();
  const ChangeOutcome kept = copy.storage.enter(test::record(2, "stalled"));
  EXPECT_EQ(kept.result, ChangeOutcome::Result::kept);
  ASSERT_EQ(kept.notices.size(), 1u);
  EXPECT_NE(cp866_to_utf8(kept.notices[0].lines[1]).find("сервер не ответил вовремя"),
            std::string::npos)
      << cp866_to_utf8(kept.notices[0].lines[1]);
  EXPECT_EQ(copy.store.size(), 1u) << "not shown as made";

  link.resume();
  told.add(copy.storage.refresh());
  EXPECT_EQ(told.said, std::vector<std::string>{"sent 1"});
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_records WHERE make = 'stalled'"), "1");
  EXPECT_EQ(copy.store.size(), 2u);
}

// Stops a wait once it has lasted `patience`, noting what each wait was for.
struct StoppingWait final : Waiting {
  explicit StoppingWait(std::chrono::milliseconds p) : patience(p) {}
  bool go_on(For what, std::chrono::milliseconds waited) override {
    asked.push_back(what);
    return waited < patience;
  }
  void over() override { ++ended; }
  std::chrono::milliseconds patience;
  std::vector<For> asked;
  int ended = 0;
};

// libpq's own connect would block for the whole connect_timeout.
TEST(ServerDeadlines, AConnectionMadeAgainOverAStalledLinkIsWaitedForVisiblyAndMayBeStopped) {
  TestDatabase db;
  db.let_role_create();
  test::TempDir dir("avto-stall-connect");
  test::InDirectory here(dir.path());
  test::DelayProxy link("127.0.0.1", test::test_server().port, std::chrono::milliseconds(0));
  Copy copy(db.role_conninfo_at(link.port()) + " connect_timeout=60");
  StoppingWait wait(std::chrono::milliseconds(600));
  copy.storage.set_waiting(&wait);

  link.cut();
  link.stall();
  const auto began = std::chrono::steady_clock::now();
  const ChangeOutcome kept = copy.storage.enter(test::record(1, "stalled"));
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
  EXPECT_EQ(kept.result, ChangeOutcome::Result::kept);
  ASSERT_FALSE(wait.asked.empty());
  EXPECT_TRUE(wait.asked.back().connecting);
  EXPECT_TRUE(wait.asked.back().change);
  EXPECT_EQ(wait.ended, 1);

  link.resume();
  test::ToldNotices told;
  told.add(copy.storage.refresh());
  EXPECT_EQ(told.said, std::vector<std::string>{"sent 1"});
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_records WHERE make = 'stalled'"), "1");
}

TEST(ServerDeadlines, ARecordAColleagueHoldsLockedRefusesTheChangeWithinTheLockTimeout) {
  TestDatabase db;
  db.let_role_create();
  test::TempDir dir("avto-lock");
  test::InDirectory here(dir.path());
  Copy copy(db.role_conninfo());
  copy.storage.enter(test::record(1, "held"));
  test::SqlClient colleague(db.admin_conninfo());
  colleague.value("BEGIN; UPDATE avto_records SET year = 2001 WHERE number = 1");

  test::ToldNotices told;
  const ChangeOutcome outcome =
      copy.storage.correct(copy.store.held_records()[0].ref, test::record(1, "mine"));
  told.add(outcome.notices);
  EXPECT_EQ(outcome.result, ChangeOutcome::Result::refused);
  EXPECT_EQ(told.said, std::vector<std::string>{"busy"});
  colleague.value("COMMIT");
  EXPECT_EQ(db.admin("SELECT make || year FROM avto_records"), "held2001");
}

// The copy's session waits for a lock no longer than its lock timeout, so
// that a colleague's lock is told as such within seconds; the connection
// string's options replace the session's settings.
TEST(ServerDeadlines, TheSessionsLockTimeoutTellsAColleaguesLockAndTheConnectionStringOverridesIt) {
  struct Case {
    const char* settings;
    ServerError::Kind told;
  };
  const Case cases[] = {
      {"", ServerError::Kind::busy},
      // Neither of the session's own: the statement's timeout ends the wait.
      {" options='-c statement_timeout=1s'", ServerError::Kind::refused},
  };
  for (const Case& c : cases) {
    TestDatabase db;
    db.let_role_create();
    ServerTables server(db.role_conninfo() + c.settings);
    test::SqlClient colleague(db.admin_conninfo());
    colleague.value("BEGIN; LOCK TABLE avto_records IN ACCESS EXCLUSIVE MODE");
    RecordStore records;
    records.append_record(test::record(1, "imported"));
    try {
      server.replace_all(records);
      ADD_FAILURE() << c.settings << ": the import went on past the colleague's lock";
    } catch (const ServerError& error) {
      EXPECT_EQ(error.kind(), c.told) << c.settings << ": " << cp866_to_utf8(error.reason());
    }
    colleague.value("ROLLBACK");
  }
}

// An import's long work on the server is waited for past the link's own
// deadline, which is for a link that stopped, not for a server at work.
TEST(ServerDeadlines, AnImportsLongWorkIsWaitedForPastTheLinksDeadline) {
  TestDatabase db;
  db.let_role_create();
  ServerTables server(db.role_conninfo() + " tcp_user_timeout=1000");
  db.admin(
      "CREATE FUNCTION slow_delete() RETURNS trigger LANGUAGE plpgsql AS "
      "$$BEGIN PERFORM pg_sleep(2.5); RETURN NULL; END$$; "
      "CREATE TRIGGER slow_delete BEFORE DELETE ON avto_records "
      "FOR EACH STATEMENT EXECUTE FUNCTION slow_delete()");
  RecordStore records;
  records.append_record(test::record(1, "imported"));
  server.replace_all(records);
  EXPECT_EQ(db.admin("SELECT make FROM avto_records"), "imported");
}

}  // namespace
}  // namespace avto
