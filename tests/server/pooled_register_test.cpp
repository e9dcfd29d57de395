// The register through PgBouncer in transaction mode, where each
// transaction may run on another server connection: nothing the program
// does may rest on a server session, its first use included.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/server_storage.h"
#include "server/server_tables.h"
#include "server/test_server.h"
#include "support/files.h"
#include "support/records.h"
#include "system/cp866.h"

namespace avto {
namespace {

using test::TestDatabase;

TEST(PooledRegister, SixCopiesStartingAtOnceOnAnEmptyDatabaseMakeTheTablesOnceAndWork) {
  TestDatabase db;
  db.let_role_create();
  constexpr int copies = 6;
  std::vector<std::string> failures(copies);
  std::vector<std::int16_t> numbers(copies);
  std::vector<std::thread> threads;
  for (int c = 0; c < copies; ++c)
    threads.emplace_back([&, c] {
      try {
        ServerTables server(db.pooler_conninfo());
        numbers[c] = server.enter(test::record(0, "copy " + std::to_string(c)), 1).number;
      } catch (const ServerError& e) {
        failures[c] = cp866_to_utf8(e.reason());
      }
    });
  for (std::thread& t : threads) t.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_schema"), "1");
  EXPECT_EQ(std::set(numbers.begin(), numbers.end()).size(), std::size_t{copies});
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_records"), std::to_string(copies));
}

// Two copies on the screen's storage through the pooler, each change of
// one taken in by the other, and what only reads.
TEST(PooledRegister, ChangesRefreshesAndReadingGoThroughThePooler) {
  TestDatabase db;
  db.let_role_create();
  test::TempDir dir("avto-pooled");
  test::InDirectory here(dir.path());
  RecordStore mine_store;
  RecordStore their_store;
  ServerStorage mine(mine_store, db.pooler_conninfo());
  ServerStorage theirs(their_store, db.pooler_conninfo());
  for (ServerStorage* s : {&mine, &theirs}) {
    s->open();
    s->start();
    s->load_at_start();
  }
  EXPECT_EQ(mine.enter(test::record(1, "one")).number, 1);
  EXPECT_EQ(theirs.enter(test::record(1, "two")).number, 2) << "1 was taken meanwhile";
  EXPECT_EQ(mine.refresh(), Notices{});
  EXPECT_EQ(
      mine.correct(mine_store.held_records()[1].ref, test::record(2, "two, corrected")).result,
      ChangeOutcome::Result::done);
  EXPECT_EQ(mine.remove(mine_store.held_records()[0].ref).result, ChangeOutcome::Result::done);
  EXPECT_EQ(theirs.refresh(), Notices{});
  EXPECT_EQ(test::records_of(their_store), std::vector{test::record(2, "two, corrected")});
  EXPECT_EQ(test::records_of(mine_store), test::records_of(their_store));

  ServerTables reading(db.pooler_conninfo(), ServerTables::Use::reading);
  EXPECT_EQ(reading.load().records.size(), 1u);
  EXPECT_EQ(reading.history().size(), 4u);
}

}  // namespace
}  // namespace avto
