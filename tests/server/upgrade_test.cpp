// A database that an earlier version of the program made: its tables are
// upgraded in place, every row kept, by the first use of a role that owns
// them; a clerk, and what only reads, is told to ask the administrator.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/server_storage.h"
#include "server/server_tables.h"
#include "server/sql_client.h"
#include "server/test_server.h"
#include "support/files.h"
#include "support/records.h"
#include "system/cp866.h"

namespace avto {
namespace {

using test::TestDatabase;

// Version 1's tables as that program made them, with the grants its README
// gave the clerk, and rows it wrote: the records with their change log and
// request ids, one of them with a text that version 2 refuses.
void make_version_1(const TestDatabase& db) {
  std::ifstream in(AVTO_SERVER_FIXTURES "/schema_v1.sql");
  std::stringstream sql;
  sql << in.rdbuf();
  const std::string role = test::test_server().role;
  db.admin(sql.str());
  db.admin("GRANT SELECT ON avto_schema TO " + role +
           "; GRANT SELECT, INSERT, DELETE ON avto_records, avto_changes TO " + role +
           "; GRANT USAGE ON SEQUENCE avto_change_seq TO " + role);
  db.admin(
      "INSERT INTO avto_records (number, make, year, engine_no, chassis_no, plate, surname, "
      "first_name, patronymic, district, place, version) VALUES "
      "(1, 'Волга', 1985, 1, 2, 'А1', 'Иванов', 'Иван', 'Иванович', 'Южный', 1, 1), "
      "(2, 'Weiß', 1990, 3, 4, 'B2', 'Müller', 'Hans', '-', 'Nord', 2, 2), "
      "(3, 'Нива', 1999, 5, 6, 'В3', 'Петров', 'Петр', 'Петрович', 'Северный', 3, 3); "
      "INSERT INTO avto_changes (seq, kind, key, request) VALUES (1, 'added', 1, 'old-1'), "
      "(2, 'added', 2, 'old-2'), (3, 'added', 3, 'old-3'); "
      "SELECT setval('avto_change_seq', 3)");
}

std::string reason_of(const std::function<void()>& work) {
  try {
    work();
  } catch (const ServerError& e) {
    return cp866_to_utf8(e.reason());
  }
  return "";
}

TEST(ServerUpgrade, Version1IsUpgradedInPlaceByItsOwnerKeepingEveryRow) {
  TestDatabase db;
  make_version_1(db);
  const std::string clerk_told = reason_of([&] { ServerTables clerk(db.role_conninfo()); });
  EXPECT_NE(clerk_told.find("попросите администратора"), std::string::npos) << clerk_told;
  const std::string reader_told =
      reason_of([&] { ServerTables reading(db.admin_conninfo(), ServerTables::Use::reading); });
  EXPECT_NE(reader_told.find("таблицы регистра версии 1"), std::string::npos) << reader_told;
  EXPECT_EQ(db.admin("SELECT version FROM avto_schema"), "1") << "neither changed anything";

  // Owners starting at once: one upgrades, the others find it done.
  std::vector<std::string> failures(3);
  std::vector<std::thread> owners;
  for (std::string& failure : failures)
    owners.emplace_back(
        [&] { failure = reason_of([&] { ServerTables owner(db.admin_conninfo()); }); });
  for (std::thread& t : owners) t.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(db.admin("SELECT version FROM avto_schema"), "2");
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_records"), "3") << "nothing dropped";
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_changes"), "3");

  // The row version 2 refuses is kept and named; the rest is the register.
  ServerTables owner(db.admin_conninfo());
  const RegisterSnapshot snapshot = owner.load();
  EXPECT_EQ(snapshot.unreadable, std::vector<std::int64_t>{2});
  ASSERT_EQ(snapshot.records.size(), 2u);
  EXPECT_EQ(snapshot.records.all_records()[1].number, 3);
  EXPECT_THROW(db.admin("UPDATE avto_records SET year = 1991 WHERE key = 2"), std::runtime_error)
      << "the rules hold for every row written from now on";

  // A request of version 1's still keeps its change from being made twice.
  EXPECT_EQ(owner.enter(test::record(0), 9, "old-1").result, ChangeResult::committed_before);

  // The clerk works with the grants it had: it now corrects in place, and
  // no longer writes the change log.
  test::TempDir dir("avto-upgrade");
  test::InDirectory here(dir.path());
  RecordStore store;
  ServerStorage clerk(store, db.role_conninfo());
  clerk.open();
  clerk.start();
  const StartLoad started = clerk.load_at_start();
  ASSERT_EQ(started.notices.size(), 1u) << "the row that cannot be shown is told";
  EXPECT_EQ(store.size(), 2u);
  const RecordRef first = store.held_records()[0].ref;
  EXPECT_EQ(clerk.correct(first, test::record(1, "corrected")).result, ChangeOutcome::Result::done);
  EXPECT_EQ(clerk.enter(test::record(4)).number, 4);
  EXPECT_EQ(test::records_of(store), test::records_of(owner.load().records));
  test::SqlClient plain(db.role_conninfo());
  EXPECT_THROW(plain.value("INSERT INTO avto_changes (seq, kind, key) VALUES (99, 'removed', 3)"),
               std::runtime_error);
  EXPECT_THROW(plain.value("DELETE FROM avto_changes"), std::runtime_error);
}

}  // namespace
}  // namespace avto
