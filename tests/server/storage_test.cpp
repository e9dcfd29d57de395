// The register on the screen kept by the server storage: it takes in every
// writer's changes, whoever made them and in whatever order they committed,
// and ends as a fresh load would show the register.

#include <gtest/gtest.h>

#include <string>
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

using test::records_of;
using test::TestDatabase;

// What another client inserts: the ten fields, nothing else.
std::string insertion(int number, const std::string& make) {
  return "INSERT INTO avto_records (number, make, year, engine_no, chassis_no, plate, surname, "
         "first_name, patronymic, district) VALUES (" +
         std::to_string(number) + ", '" + make + "', 1990, 1, 2, 'P', 'S', 'F', 'O', 'D')";
}

std::vector<std::string> lines_of(const Notices& notices) {
  std::vector<std::string> lines;
  for (const Notice& n : notices)
    for (const std::string& line : n.lines) lines.push_back(cp866_to_utf8(line));
  return lines;
}

class ServerStorageFeed : public testing::Test {
 protected:
  void SetUp() override {
    storage.open();
    storage.start();
    storage.load_at_start();
  }

  // The register as a copy started now shows it.
  std::vector<VehicleRecord> fresh() {
    return records_of(ServerTables(db.admin_conninfo()).load().records);
  }

  TestDatabase db;
  test::TempDir dir{"avto-feed"};
  test::InDirectory here{dir.path()};
  ServerTables theirs{db.admin_conninfo()};
  RecordStore store;
  ServerStorage storage{store, db.admin_conninfo()};
};

TEST_F(ServerStorageFeed, AnotherClientsInsertUpdateAndDeleteReachARunningCopy) {
  theirs.enter(test::record(1, "one"), 1);
  theirs.enter(test::record(2, "two"), 2);
  theirs.enter(test::record(3, "three"), 3);
  storage.refresh();
  test::SqlClient psql(db.admin_conninfo());
  psql.value(insertion(4, "psql"));
  psql.value("UPDATE avto_records SET make = 'admin' WHERE number = 1");
  psql.value("DELETE FROM avto_records WHERE number = 2");
  EXPECT_EQ(storage.refresh(), Notices{});
  EXPECT_EQ(records_of(store), fresh());
  ASSERT_EQ(store.size(), 3u);
  EXPECT_EQ(store.all_records()[2].make, "admin") << "a changed record goes to the end";

  // The operator's correction of a record changed meanwhile undoes nothing.
  psql.value("UPDATE avto_records SET year = 2001 WHERE number = 4");
  const ChangeOutcome outcome =
      storage.correct(store.held_records()[1].ref, test::record(4, "operator"));
  EXPECT_EQ(outcome.result, ChangeOutcome::Result::changed_by_another);
  EXPECT_EQ(records_of(store), fresh());
  EXPECT_EQ(fresh()[2].year, 2001);

  // Every record at once, as an administrator empties the table.
  psql.value("TRUNCATE avto_records");
  psql.value(insertion(9, "after"));
  storage.refresh();
  EXPECT_EQ(records_of(store), fresh());
  EXPECT_EQ(store.size(), 1u);
}

// The writer that began first commits last, after the copy read the feed:
// the copy still gets its record, in the place a fresh load shows it.
TEST_F(ServerStorageFeed, AChangeCommittedLateIsNotMissedAndTakesItsPlace) {
  theirs.enter(test::record(1, "first"), 1);
  storage.refresh();
  test::SqlClient late(db.admin_conninfo());
  late.value("BEGIN");
  late.value(insertion(2, "late"));
  theirs.enter(test::record(3, "early"), 3);
  storage.refresh();
  EXPECT_EQ(records_of(store), fresh());
  ASSERT_EQ(store.size(), 2u);
  late.value("COMMIT");
  storage.refresh();
  EXPECT_EQ(records_of(store), fresh());
  EXPECT_EQ(store.all_records()[1].make, "late");
  storage.refresh();
  EXPECT_EQ(records_of(store), fresh()) << "nothing taken in twice";

  // The copy's own change answers with the feed, its own record included.
  const ChangeOutcome entered = storage.enter(test::record(4, "mine"));
  EXPECT_EQ(entered.number, 4);
  EXPECT_EQ(records_of(store), fresh());
}

// Rows written past the rules (an administrator dropped one): the start
// and every refresh go on with the rest, and the operator is told once how
// many rows cannot be shown and their keys, and again when more come.
TEST_F(ServerStorageFeed, RowsThatCannotBeShownNeverStopTheCopyAndAreToldOnce) {
  db.admin("ALTER TABLE avto_records DROP CONSTRAINT avto_texts_in_cp866");
  db.admin(insertion(1, "Weiß"));
  theirs.enter(test::record(2, "fine"), 2);
  const std::string first_key = db.admin("SELECT key FROM avto_records WHERE number = 1");

  RecordStore other;
  ServerStorage starting(other, db.admin_conninfo());
  starting.open();
  starting.start();
  EXPECT_EQ(lines_of(starting.load_at_start().notices),
            (std::vector<std::string>{"Записей базы, которые нельзя показать: 1.",
                                      "Их ключи в таблице avto_records: " + first_key + "."}));
  EXPECT_EQ(records_of(other), std::vector{test::record(2, "fine")});
  EXPECT_EQ(starting.refresh(), Notices{}) << "told once";

  db.admin(insertion(3, "🚗"));
  const std::string second_key = db.admin("SELECT key FROM avto_records WHERE number = 3");
  EXPECT_EQ(lines_of(starting.refresh()),
            (std::vector<std::string>{
                "Записей базы, которые нельзя показать: 2.",
                "Их ключи в таблице avto_records: " + first_key + ", " + second_key + "."}));
  // Written and gone between two refreshes: nothing to tell.
  db.admin(insertion(4, "Weiß") + "; DELETE FROM avto_records WHERE number IN (1, 4)");
  EXPECT_EQ(starting.refresh(), Notices{});
  db.admin(insertion(5, "Weiß"));
  EXPECT_EQ(lines_of(starting.refresh()).front(), "Записей базы, которые нельзя показать: 2.");
  EXPECT_EQ(records_of(other), std::vector{test::record(2, "fine")});
}

}  // namespace
}  // namespace avto
