// Corrections, deletions, loads and imports on the shared register, and how
// another copy takes them in: each one transaction, refused whole when
// another operator got there first.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/server_tables.h"
#include "server/test_server.h"
#include "support/records.h"

namespace avto {
namespace {

using test::TestDatabase;

// A copy's register as it keeps it: rows and records in order.
struct Copy {
  std::vector<std::pair<RowId, VehicleRecord>> rows;
  std::int64_t reached = 0;

  explicit Copy(const RegisterSnapshot& s) : reached(s.reached) {
    for (std::size_t i = 0; i < s.rows.size(); ++i)
      rows.emplace_back(s.rows[i], VehicleRecord(s.records.all_records()[i]));
  }

  // Takes in what others committed, as a copy between two commands.
  void refresh(ServerTables& server) {
    const RegisterChanges changes = server.changes_since(reached);
    if (changes.replaced) {
      *this = Copy(server.load());
      return;
    }
    for (const RegisterChanges::Change& c : changes.changes) {
      if (c.added)
        rows.emplace_back(c.added->row, c.added->record);
      else
        std::erase_if(rows, [&](const auto& row) { return row.first.key == c.removed_key; });
    }
    reached = changes.reached;
  }

  friend bool operator==(const Copy&, const Copy&) = default;
};

std::vector<VehicleRecord> records_of(const RecordStore& store) {
  std::vector<VehicleRecord> out;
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
  const CorrectionResult corrected = mine.correct(s.rows[0], test::record(1, "corrected"));
  ASSERT_EQ(corrected.result, ChangeResult::made);
  EXPECT_NE(corrected.row, s.rows[0]);
  EXPECT_EQ(on_server(),
            (std::vector{test::record(2), test::record(3), test::record(1, "corrected")}));
  EXPECT_EQ(mine.remove(s.rows[2]), ChangeResult::made);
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
  const RegisterChanges none = mine.changes_since(copy.reached);
  EXPECT_FALSE(none.replaced);
  EXPECT_TRUE(none.changes.empty());
  EXPECT_EQ(none.reached, copy.reached);
}

TEST_F(ServerChanges, AfterAnotherCopyReplacedTheRegisterTheChangesSaySoAndALoadShowsIt) {
  mine.enter(test::record(1), 1);
  Copy copy(mine.load());
  theirs.enter(test::record(2), 2);
  theirs.replace_all(store_of({test::record(7), test::record(5)}));
  const RegisterChanges changes = mine.changes_since(copy.reached);
  EXPECT_TRUE(changes.replaced);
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
      ASSERT_EQ(theirs.remove(theirs_chosen), ChangeResult::made);
    else
      db.admin("UPDATE avto_records SET make = 'other', version = version + 1 WHERE key = " +
               std::to_string(chosen.key));
    const std::vector<VehicleRecord> before = on_server();
    const std::int64_t reached = mine.load().reached;

    if (my_act == Act::correct) {
      const CorrectionResult mine_result = mine.correct(chosen, test::record(1, "mine"));
      EXPECT_EQ(mine_result.result, ChangeResult::conflict);
      EXPECT_EQ(mine_result.row, RowId{});
    } else {
      EXPECT_EQ(mine.remove(chosen), ChangeResult::conflict);
    }
    EXPECT_EQ(on_server(), before);
    EXPECT_EQ(mine.load().reached, reached);
  }
}

TEST_F(ServerChanges, AChangeSentAgainAfterItsAnswerWasLostIsNotMadeTwice) {
  const EntryResult entered = mine.enter(test::record(0), 1, "copy-1/1");
  const EntryResult again = mine.enter(test::record(0), 1, "copy-1/1");
  EXPECT_TRUE(again.committed_before);
  EXPECT_EQ(again.number, entered.number);
  EXPECT_EQ(again.row, entered.row);
  EXPECT_FALSE(mine.enter(test::record(0), 2, "copy-1/2").committed_before);

  const CorrectionResult corrected = mine.correct(entered.row, test::record(1, "c"), "copy-1/3");
  ASSERT_EQ(corrected.result, ChangeResult::made);
  const CorrectionResult corrected_again =
      mine.correct(entered.row, test::record(1, "c"), "copy-1/3");
  EXPECT_EQ(corrected_again.result, ChangeResult::committed_before);
  EXPECT_EQ(corrected_again.row, corrected.row);

  EXPECT_EQ(mine.remove(corrected.row, "copy-1/4"), ChangeResult::made);
  EXPECT_EQ(mine.remove(corrected.row, "copy-1/4"), ChangeResult::committed_before);
  EXPECT_EQ(on_server(), (std::vector{test::record(2)}));

  // An entry whose record has been deleted since is still not made again.
  const EntryResult gone = mine.enter(test::record(0), 0, "copy-2/1");
  mine.remove(gone.row);
  const EntryResult resent = mine.enter(test::record(0), 0, "copy-2/1");
  EXPECT_TRUE(resent.committed_before);
  EXPECT_EQ(resent.row, RowId{});
  EXPECT_EQ(mine.count(), 1);
}

TEST_F(ServerChanges, AReplacementKeepsTheOrderOfItsRecordsAcrossBatches) {
  std::vector<VehicleRecord> many;
  for (int i = 0; i < 2345; ++i)
    many.push_back(test::record(static_cast<std::int16_t>((i * 7919) % 30000 - 15000),
                                "r" + std::to_string(i)));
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
    // Every row as of the change the load reached, none of a later one.
    for (const RowId& row : s.rows) ASSERT_EQ(row.version, s.reached);
  }
  replacing.join();
}

}  // namespace
}  // namespace avto
