// The tables: made on first use where the role may, refused when newer,
// and printed for an administrator where it may not.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "server/clerk_grants.h"
#include "server/server_tables.h"
#include "server/sql_client.h"
#include "server/test_server.h"
#include "support/records.h"

namespace avto {
namespace {

using test::TestDatabase;

TEST(ServerSchema, FirstUseCreatesTheTablesOfAnEmptyDatabase) {
  TestDatabase db;
  ServerTables server(db.admin_conninfo());
  EXPECT_EQ(server.count(), 0);
  // The version row is written along with the tables, so a later start can tell which schema it
  // has met.
  EXPECT_EQ(db.admin("SELECT version FROM avto_schema"), std::to_string(schema_version));
  const RegisterSnapshot empty = server.load();
  EXPECT_EQ(empty.records.size(), 0u);
  // The position that load() returns marks where the feed was read up to; on an empty register
  // nothing may follow it.
  EXPECT_TRUE(server.changes_since(empty.position).changes.empty());

  // A second copy finds them and keeps what the first entered.
  server.enter(test::record(1), 1);
  // The first connection is still open here, and the count of 1 shows that a second start neither
  // remakes nor empties the tables.
  ServerTables again(db.admin_conninfo());
  EXPECT_EQ(again.count(), 1);
}

TEST(ServerSchema, CopiesStartingTogetherOnAnEmptyDatabaseCreateTheTablesOnce) {
  TestDatabase db;
  // One slot per thread, sized before the threads start and not resized after, so the references
  // they hold stay valid and no lock is needed.
  std::vector<std::string> failures(6);
  std::vector<std::thread> copies;
  for (std::string& failure : failures)
    copies.emplace_back([&db, &failure] {
      // An exception that left the thread's function would end the whole test program through
      // std::terminate, so the reason is kept as text for the main thread.
      try {
        ServerTables server(db.admin_conninfo());
        server.count();
      } catch (const ServerError& e) {
        failure = cp866_to_utf8(e.reason());
      }
    });
  // The joins must come before the slots are read: until then a thread may still be writing its
  // own.
  for (std::thread& t : copies) t.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_schema"), "1");
}

TEST(ServerSchema, ANewerSchemaIsRefusedWithBothVersions) {
  TestDatabase db;
  { ServerTables creates(db.admin_conninfo()); }
  // Constructing ServerTables was enough to make the tables, so there is a version row to raise
  // above the program's own.
  db.admin("UPDATE avto_schema SET version = 7");
  try {
    ServerTables server(db.admin_conninfo());
    FAIL() << "a newer schema was accepted";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.kind(), ServerError::Kind::newer_schema);
    // The 7 is the value set above; the 2 is written out, so this text has to follow
    // schema_version.
    EXPECT_EQ(cp866_to_utf8(e.reason()),
              "таблицы регистра новее программы: версия 7, программа знает версию 2");
  }
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_records"), "0");
}

TEST(ServerSchema, ARoleThatMayNotCreateTablesIsToldAndWorksOnceTheAdministratorMadeThem) {
  TestDatabase db;
  const auto& role = test::test_server().role;
  try {
    ServerTables server(db.role_conninfo());
    FAIL() << "the role created tables it may not";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.kind(), ServerError::Kind::no_tables);
    EXPECT_NE(cp866_to_utf8(e.reason()).find("в базе нет таблиц регистра"), std::string::npos)
        << cp866_to_utf8(e.reason());
  }
  // to_regclass gives NULL for a missing table instead of an error, so "t" means the refused start
  // left no table behind.
  EXPECT_EQ(db.admin("SELECT to_regclass('avto_records') IS NULL"), "t");

  // The least an operator's role needs.
  db.admin(std::string(schema_sql()));
  db.admin(test::clerk_grants(role));
  ServerTables server(db.role_conninfo());
  // Taken before the first entry, so that changes_since(start) below counts every change made from
  // here on.
  const FeedPosition start = server.load().position;
  const Committed entered = server.enter(test::record(1), 1);
  const Committed corrected = server.correct(entered.row, test::record(1, "N"));
  EXPECT_EQ(corrected.result, ChangeResult::made);
  server.enter(test::record(2), 2);
  // The removal names the row as the correction returned it, not as it was first entered.
  EXPECT_EQ(server.remove(corrected.row).result, ChangeResult::made);
  // The two entries, the correction and the removal.
  EXPECT_EQ(server.changes_since(start).changes.size(), 4u);
  // Only record 2 is left by now, so replacing all with nothing adds one removal to the feed: 4 +
  // 1 = 5, the count checked at the end.
  server.replace_all(RecordStore());
  EXPECT_EQ(server.load().records.size(), 0u);

  // The feed and the history are the server's to write: a clerk can
  // neither forge nor remove a change.
  const char* forgeries[] = {
      "INSERT INTO avto_changes (kind, key) VALUES ('removed', 1)",
      "DELETE FROM avto_changes",
      "UPDATE avto_changes SET request = NULL",
      "TRUNCATE avto_changes",
      "DELETE FROM avto_free_numbers",
  };
  // The same role as above, but with plain SQL past ServerTables, so it is the server's own rights
  // that must refuse.
  test::SqlClient clerk(db.role_conninfo());
  for (const char* forged : forgeries) {
    SCOPED_TRACE(forged);
    EXPECT_THROW(clerk.value(forged), std::runtime_error);
  }
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_changes"), "5") << "and the replacement's removal";
}

TEST(ServerSchema, WhatIsPrintedForTheAdministratorIsWhatTheProgramCreates) {
  TestDatabase printed;
  printed.admin(std::string(schema_sql()));
  TestDatabase created;
  { ServerTables server(created.admin_conninfo()); }
  // Ordering by ordinal_position makes the order of the columns count, besides their names and
  // types.
  const std::string columns =
      "SELECT string_agg(table_name || '.' || column_name || ' ' || data_type, ', ' ORDER BY "
      "table_name, ordinal_position) FROM information_schema.columns WHERE table_name LIKE "
      "'avto_%'";
  EXPECT_EQ(printed.admin(columns), created.admin(columns));
  // Two empty lists would also compare equal; finding known columns shows the query really listed
  // the tables.
  EXPECT_NE(created.admin(columns).find("avto_records.year smallint"), std::string::npos);
  EXPECT_NE(created.admin(columns).find("avto_records.make text"), std::string::npos);
}

}  // namespace
}  // namespace avto
