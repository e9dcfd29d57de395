// Corrections, deletions, loads and imports on the shared register, and how
// another copy takes them in, whoever made them: each one transaction,
// refused whole when another operator got there first.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/server_tables.h"
#include "server/sql_client.h"
#include "server/test_server.h"
#include "support/records.h"

namespace avto {
namespace {

using test::TestDatabase;

// A copy's register as it keeps it: rows and records in order.
struct Copy {
  std::vector<std::pair<RowId, VehicleRecord>> rows;
  FeedPosition position;

  explicit Copy(const RegisterSnapshot& s) : position(s.position) {
    for (std::size_t i = 0; i < s.rows.size(); ++i)
      rows.emplace_back(s.rows[i], VehicleRecord(s.records.all_records()[i]));
  }

  // Takes in what was committed, as a copy between two commands.
  void refresh(ServerTables& server) { take_in(server, server.changes_since(position)); }

  void take_in(ServerTables& server, const RegisterChanges& changes) {
    if (changes.too_many) {
      *this = Copy(server.load());
      return;
    }
    for (const RegisterChanges::Change& c : changes.changes) {
      std::erase_if(rows, [&](const auto& row) { return row.first.key == c.key; });
      if (c.now) rows.emplace_back(c.now->row, c.now->record);
    }
    position = changes.position;
  }

  bool operator==(const Copy& other) const { return rows == other.rows; }
};

std::vector<VehicleRecord> records_of(const RecordStore& store) {
  std::vector<VehicleRecord> out;
  // The store hands out views; push_back turns them into records that can be kept after the store
  // is gone, as on_server() needs.
  for (const RecordView r : store.all_records()) out.push_back(r);
  return out;
}

RecordStore store_of(const std::vector<VehicleRecord>& records) {
  RecordStore store;
  for (const VehicleRecord& r : records) store.append_record(r);
  return store;
}

class ServerChanges : public testing::Test {
 protected:
  TestDatabase db;
  ServerTables mine{db.admin_conninfo()};
  ServerTables theirs{db.admin_conninfo()};

  // The register's records as a fresh copy loads them.
  std::vector<VehicleRecord> on_server() {
    return records_of(ServerTables(db.admin_conninfo()).load().records);
  }
};

TEST_F(ServerChanges, ACorrectionPutsTheNewRecordAtTheEndAndADeletionTakesItsRecordOut) {
  mine.replace_all(store_of({test::record(1), test::record(2), test::record(3)}));
  const RegisterSnapshot s = mine.load();
  const Committed corrected = mine.correct(s.rows[0], test::record(1, "corrected"));
  ASSERT_EQ(corrected.result, ChangeResult::made);
  EXPECT_EQ(corrected.row.key, s.rows[0].key) << "the same row, changed";
  EXPECT_NE(corrected.row.version, s.rows[0].version);
  EXPECT_EQ(on_server(),
            (std::vector{test::record(2), test::record(3), test::record(1, "corrected")}));
  EXPECT_EQ(mine.remove(s.rows[2]).result, ChangeResult::made);
  EXPECT_EQ(on_server(), (std::vector{test::record(2), test::record(1, "corrected")}));
  EXPECT_EQ(mine.count(), 2);
}

TEST_F(ServerChanges, ACopyTakesInWhatOthersCommittedAndEndsAsAFreshLoad) {
  mine.replace_all(store_of({test::record(1), test::record(2), test::record(3)}));
  Copy copy(mine.load());
  const RegisterSnapshot s = theirs.load();
  theirs.enter(test::record(0, "entered"), 4);
  theirs.correct(s.rows[1], test::record(2, "corrected"));
  theirs.remove(s.rows[0]);
  // Entered and deleted before the copy looked: neither is shown.
  theirs.remove(theirs.enter(test::record(0, "gone"), 0).row);
  copy.refresh(mine);
  EXPECT_EQ(copy, Copy(mine.load()));
  EXPECT_EQ(copy.rows.size(), 3u);

  // With nothing new, nothing changes.
  const RegisterChanges none = mine.changes_since(copy.position);
  EXPECT_FALSE(none.too_many);
  EXPECT_TRUE(none.changes.empty());

  // A change answers with the feed since the copy's position, itself included.
  const Committed entered = mine.enter(test::record(0, "mine"), 9, "", copy.position);
  copy.take_in(mine, entered.changes);
  EXPECT_EQ(copy, Copy(mine.load()));
  EXPECT_TRUE(mine.changes_since(copy.position).changes.empty()) << "nothing read twice";
}

// Another client's statements, made without the program: they reach every
// copy at its next refresh, and a copy's correction of a record changed so
// meanwhile is refused rather than undoing it.
TEST_F(ServerChanges, WhatAnotherClientWritesReachesACopy) {
  mine.replace_all(store_of({test::record(1), test::record(2), test::record(3)}));
  Copy copy(mine.load());
  const RowId first = copy.rows[0].first;
  db.admin(
      "INSERT INTO avto_records (number, make, year, engine_no, chassis_no, plate, surname, "
      "first_name, patronymic, district) VALUES (4, 'psql', 1999, 1, 2, 'p', 's', 'f', 'p', 'd')");
  db.admin("UPDATE avto_records SET make = 'admin' WHERE number = 1");
  db.admin("DELETE FROM avto_records WHERE number = 2");
  copy.refresh(mine);
  EXPECT_EQ(copy, Copy(mine.load()));
  ASSERT_EQ(copy.rows.size(), 3u);
  EXPECT_EQ(copy.rows[1].second.make, "psql");
  EXPECT_EQ(copy.rows[2].second.make, "admin") << "a changed record goes to the end";
  EXPECT_EQ(mine.correct(first, test::record(1, "year changed")).result, ChangeResult::conflict);
  EXPECT_EQ(on_server()[2].make, "admin");
}

// Writers commit in any order: the one that started first may commit last,
// after a copy read the feed, and that copy still gets its change.
TEST_F(ServerChanges, AChangeCommittedLateIsNotMissed) {
  Copy copy(mine.load());
  test::SqlClient late(db.admin_conninfo());
  late.value("BEGIN");
  late.value(
      "INSERT INTO avto_records (number, make, year, engine_no, chassis_no, plate, surname, "
      "first_name, patronymic, district) VALUES (1, 'late', 1, 1, 1, '', '', '', '', '')");
  theirs.enter(test::record(2, "early"), 2);
  copy.refresh(mine);
  ASSERT_EQ(copy.rows.size(), 1u);
  EXPECT_EQ(copy.rows[0].second.make, "early");
  late.value("COMMIT");
  copy.refresh(mine);
  // A fresh load orders them as they were begun, the copy as they came.
  ASSERT_EQ(copy.rows.size(), 2u);
  EXPECT_EQ(copy.rows[1].second.make, "late");
  EXPECT_EQ(Copy(mine.load()).rows[0].second.make, "late");
  copy.refresh(mine);
  EXPECT_EQ(copy.rows.size(), 2u) << "nothing taken in twice";
}

TEST_F(ServerChanges, AfterAnotherCopyReplacedTheRegisterACopyShowsTheNewRecords) {
  mine.enter(test::record(1), 1);
  Copy copy(mine.load());
  theirs.enter(test::record(2), 2);
  theirs.replace_all(store_of({test::record(7), test::record(5)}));
  copy.refresh(mine);
  EXPECT_EQ(copy, Copy(mine.load()));
  EXPECT_EQ(copy.rows.size(), 2u);
  EXPECT_EQ(mine.enter(test::record(0), 7).number, 8) << "7 is held";
}

// Another operator's correction or deletion, or another tool's change to
// the row in place, since the row was read.
TEST_F(ServerChanges, AChangeToARecordChangedOrDeletedSinceItWasReadIsRefusedWithoutAnyChange) {
  enum class Act { correct, remove, change_in_place };
  const auto name = [](Act act) {
    return act == Act::correct ? "correct" : act == Act::remove ? "delete" : "change it in place";
  };
  const std::pair<Act, Act> cases[] = {
      {Act::correct, Act::correct},         {Act::correct, Act::remove},
      {Act::remove, Act::correct},          {Act::remove, Act::remove},
      {Act::change_in_place, Act::correct}, {Act::change_in_place, Act::remove},
  };
  for (const auto& [their_act, my_act] : cases) {
    SCOPED_TRACE(testing::Message() << "they " << name(their_act) << ", I " << name(my_act));
    mine.replace_all(store_of({test::record(1), test::record(2)}));
    const RowId chosen = mine.load().rows[0];
    const RowId theirs_chosen = theirs.load().rows[0];
    if (their_act == Act::correct)
      ASSERT_EQ(theirs.correct(theirs_chosen, test::record(1, "theirs")).result,
                ChangeResult::made);
    else if (their_act == Act::remove)
      ASSERT_EQ(theirs.remove(theirs_chosen).result, ChangeResult::made);
    else
      db.admin("UPDATE avto_records SET make = 'other' WHERE key = " + std::to_string(chosen.key));
    const std::vector<VehicleRecord> before = on_server();
    const std::string changes = db.admin("SELECT count(*) FROM avto_changes");

    const Committed mine_result = my_act == Act::correct
                                      ? mine.correct(chosen, test::record(1, "mine"))
                                      : mine.remove(chosen);
    EXPECT_EQ(mine_result.result, ChangeResult::conflict);
    EXPECT_EQ(mine_result.row, RowId{});
    EXPECT_EQ(on_server(), before);
    EXPECT_EQ(db.admin("SELECT count(*) FROM avto_changes"), changes);
  }
}

TEST_F(ServerChanges, AChangeSentAgainAfterItsAnswerWasLostIsNotMadeTwice) {
  const Committed entered = mine.enter(test::record(0), 1, "copy-1/1");
  const Committed again = mine.enter(test::record(0), 1, "copy-1/1");
  EXPECT_EQ(again.result, ChangeResult::committed_before);
  EXPECT_EQ(again.number, entered.number);
  EXPECT_EQ(mine.enter(test::record(0), 2, "copy-1/2").result, ChangeResult::made);

  const Committed corrected = mine.correct(entered.row, test::record(1, "c"), "copy-1/3");
  ASSERT_EQ(corrected.result, ChangeResult::made);
  EXPECT_EQ(mine.correct(entered.row, test::record(1, "c"), "copy-1/3").result,
            ChangeResult::committed_before);

  EXPECT_EQ(mine.remove(corrected.row, "copy-1/4").result, ChangeResult::made);
  EXPECT_EQ(mine.remove(corrected.row, "copy-1/4").result, ChangeResult::committed_before);
  EXPECT_EQ(on_server(), (std::vector{test::record(2)}));

  // An entry whose record has been deleted since is still not made again.
  const Committed gone = mine.enter(test::record(0), 0, "copy-2/1");
  mine.remove(gone.row);
  EXPECT_EQ(mine.enter(test::record(0), 0, "copy-2/1").result, ChangeResult::committed_before);
  EXPECT_EQ(mine.count(), 1);
}

TEST_F(ServerChanges, AReplacementKeepsTheOrderOfItsRecordsAcrossBatches) {
  std::vector<VehicleRecord> many;
  // The numbers are scattered to differ from the order of the store: i = 0, 1, 2, 3, 4 gives
  // -15000, -7081, 838, 8757, -13324. Reading the rows back sorted by number would fail the
  // comparison.
  for (int i = 0; i < 2345; ++i)
    many.push_back(test::record(static_cast<std::int16_t>((i * 7919) % 30000 - 15000),
                                "r" + std::to_string(i)));
  // Not part of `many`, so it would show if the replacement kept anything of the old register.
  mine.enter(test::record(1, "before"), 1);
  mine.replace_all(store_of(many));
  EXPECT_EQ(on_server(), many);
  EXPECT_EQ(mine.count(), 2345);
  mine.replace_all(RecordStore());
  EXPECT_EQ(mine.count(), 0);
}

TEST_F(ServerChanges, AnImportFillsOnlyAnEmptyRegister) {
  mine.import_records(store_of({test::record(3), test::record(1)}));
  EXPECT_EQ(on_server(), (std::vector{test::record(3), test::record(1)}));
  // A try block and not EXPECT_THROW, because the kind of the error is checked too.
  try {
    mine.import_records(store_of({test::record(9)}));
    FAIL() << "an import into a register with records";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.kind(), ServerError::Kind::not_empty);
  }
  EXPECT_EQ(on_server(), (std::vector{test::record(3), test::record(1)}));
}

TEST_F(ServerChanges, ALoadIsOneMomentOfTheRegisterWhileAnotherCopyReplacesIt) {
  const auto all_of = [](const std::string& make) {
    std::vector<VehicleRecord> records(1500, test::record(1, make));
    return store_of(records);
  };
  const RecordStore a = all_of("A");
  const RecordStore b = all_of("B");
  mine.replace_all(a);
  std::thread replacing([&] {
    for (int i = 0; i < 6; ++i) theirs.replace_all(i % 2 ? a : b);
  });
  for (int i = 0; i < 12; ++i) {
    const RegisterSnapshot s = mine.load();
    ASSERT_EQ(s.records.size(), 1500u);
    const std::vector<VehicleRecord> records = records_of(s.records);
    EXPECT_EQ(std::ranges::count(records, records.front()), 1500);
    // Every row of one replacement, none of another: each draws 3,000
    // numbers of the sequence, its rows' versions and its feed rows'.
    const auto [low, high] = std::ranges::minmax(s.rows, {}, &RowId::version);
    EXPECT_LT(high.version - low.version, 3000);
  }
  replacing.join();
}

}  // namespace
}  // namespace avto
