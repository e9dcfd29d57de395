// The server stopped at once and started again, on a server of this test's
// own: the calls in between fail with the reason, and the same connection
// object goes on by itself afterwards, with everything committed kept.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server/server_storage.h"
#include "server/server_tables.h"
#include "server/test_server.h"
#include "server/told_notices.h"
#include "storage/database_file.h"
#include "support/files.h"
#include "support/records.h"

namespace avto {
namespace {

using test::TestDatabase;

std::string reason_of_entry(ServerTables& server) {
  try {
    server.enter(test::record(0), 0);
  } catch (const ServerError& e) {
    EXPECT_EQ(e.kind(), ServerError::Kind::unreachable);
    return cp866_to_utf8(e.reason());
  }
  ADD_FAILURE() << "an entry was made without a server";
  return {};
}

TEST(ServerRestart, ARestartIsUnseenAndWhileTheServerIsDownEachCallSaysWhy) {
  TestDatabase db;
  db.let_role_create();
  ServerTables operator_copy(db.role_conninfo());
  const Committed first = operator_copy.enter(test::record(0, "before"), 1);

  // A restart between two calls goes unseen: the closed connection is made
  // again, and the call with it.
  ASSERT_TRUE(test::run_test_server("crash"));
  ASSERT_TRUE(test::run_test_server("restart"));
  EXPECT_EQ(operator_copy.count(), 1);

  ASSERT_TRUE(test::run_test_server("crash"));
  const std::string broken = reason_of_entry(operator_copy);
  EXPECT_TRUE(broken.starts_with("сервер не принимает подключений: ")) << broken;
  // While it stays down, each call tries again and says why.
  const std::string down = reason_of_entry(operator_copy);
  EXPECT_TRUE(down.starts_with("сервер не принимает подключений: ")) << down;
  EXPECT_EQ(down.find(test::test_server().password), std::string::npos) << down;
  EXPECT_THROW(ServerTables(db.role_conninfo()), ServerError);

  ASSERT_TRUE(test::run_test_server("restart"));
  const Committed after = operator_copy.enter(test::record(0, "after"), 2);
  EXPECT_EQ(after.number, 2);
  const RegisterSnapshot all = operator_copy.load();
  ASSERT_EQ(all.records.size(), 2u);
  EXPECT_EQ(all.rows[0], first.row);
  EXPECT_EQ(all.records.all_records()[1].make, "after");
}

std::vector<std::string> makes(const RecordStore& store) {
  std::vector<std::string> out;
  for (const RecordView& r : store.all_records()) out.emplace_back(r.make);
  return out;
}

// Changes made on the screen while the server is down are kept in the
// copy's pending file, not shown as made, and sent in order before the
// first command once it is back: each made once, the register as the
// server has it, the file gone.
// A copy on the screen's storage, started in a directory of its own.
struct StartedCopy {
  StartedCopy() {
    db.let_role_create();
    opening = storage.open();
    told.add(storage.start());
    storage.load_at_start();
  }

  TestDatabase db;
  test::TempDir dir{"avto-pending"};
  test::InDirectory here{dir.path()};
  test::ToldNotices told;
  RecordStore store;
  ServerStorage storage{store, db.role_conninfo()};
  Opening opening;
};

TEST(ServerRestart, ChangesMadeWhileTheServerIsDownAreSentWhenItIsBack) {
  StartedCopy copy;
  auto& [db, dir, here, told, store, storage, opening] = copy;
  ASSERT_EQ(opening.found, Opening::Found::nothing);
  const auto command = [&](const std::function<ChangeOutcome()>& change) {
    told.add(storage.refresh());
    if (change) told.add(change().notices);
    told.add(storage.after_command());
  };
  const auto held = [&](const VehicleRecord& record) { return *store.find_equal(view_of(record)); };
  command([&] { return storage.enter(test::record(1, "first")); });
  command([&] { return storage.enter(test::record(2, "second")); });

  ASSERT_TRUE(test::run_test_server("crash"));
  command([&] { return storage.enter(test::record(3, "offline")); });
  command([&] { return storage.remove(held(test::record(1, "first"))); });
  command([&] {
    return storage.correct(held(test::record(2, "second")), test::record(2, "corrected"));
  });
  EXPECT_EQ(told.said, (std::vector<std::string>{"unreachable", "kept", "unreachable", "kept",
                                                 "unreachable", "kept"}));
  // Nothing shown as made that the server did not commit.
  EXPECT_EQ(makes(store), (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(dir.entries().size(), 2u) << "the pending file and its lock";

  ASSERT_TRUE(test::run_test_server("restart"));
  told.said.clear();
  command({});
  EXPECT_EQ(told.said, std::vector<std::string>{"sent 3"});
  EXPECT_EQ(makes(store), (std::vector<std::string>{"offline", "corrected"}));
  EXPECT_EQ(db.admin("SELECT string_agg(number || make, ',' ORDER BY place) FROM avto_records"),
            "3offline,2corrected");
  const std::vector<std::string> left = dir.entries();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].ends_with(".pending.lock")) << "only the lock, while the copy runs";
}

// Kept changes of one record go as the operator made them: a deletion
// after a kept correction deletes the corrected record; kept entries whose
// forms all showed one number are numbered in one summary; the report
// counts what was made.
TEST(ServerRestart, KeptChangesOfOneRecordAndManyKeptEntriesGoAsMade) {
  StartedCopy copy;
  auto& [db, dir, here, told, store, storage, opening] = copy;
  told.add(storage.enter(test::record(1, "first")).notices);
  const RecordRef first = store.held_records()[0].ref;

  ASSERT_TRUE(test::run_test_server("crash"));
  told.add(storage.correct(first, test::record(1, "corrected")).notices);
  told.add(storage.remove(first).notices);
  for (int i = 0; i < 40; ++i) {
    VehicleRecord typed = test::record(store.next_record_number(), "typed " + std::to_string(i));
    told.add(storage.enter(typed).notices);
  }
  ASSERT_TRUE(test::run_test_server("restart"));
  told.said.clear();
  told.add(storage.refresh());
  EXPECT_EQ(told.said,
            (std::vector<std::string>{"renumbered: 3, 4, 5, 6, 7, 8, 9, 10 и еще 31", "sent 42"}));
  EXPECT_EQ(db.admin("SELECT count(*) || ',' || count(DISTINCT number) || ',' || min(number) || "
                     "',' || max(number) FROM avto_records"),
            "40,40,2,41");
  EXPECT_EQ(store.size(), 40u);
}

// A copy idle at the main menu through a restart, a reading of the others'
// changes begun there or not: its next command goes on without a word.
TEST(ServerRestart, TheNextCommandOfAnIdleCopyGoesOnWithoutAWord) {
  for (const bool reading : {false, true}) {
    SCOPED_TRACE(reading ? "a reading begun" : "nothing begun");
    StartedCopy copy;
    auto& [db, dir, here, told, store, storage, opening] = copy;
    told.add(storage.enter(test::record(1, "first")).notices);
    if (reading) storage.keep_current();
    ASSERT_TRUE(test::run_test_server("crash"));
    ASSERT_TRUE(test::run_test_server("restart"));
    told.add(storage.before_command());
    told.add(storage.enter(test::record(2, "second")).notices);
    EXPECT_EQ(told.said, std::vector<std::string>{});
    EXPECT_EQ(makes(store), (std::vector<std::string>{"first", "second"}));
  }
}

// A load of a file while the server is down is told and changes nothing;
// the program goes on.
TEST(ServerRestart, ALoadWhileTheServerIsDownIsToldAndChangesNothing) {
  TestDatabase db;
  db.let_role_create();
  test::TempDir dir("avto-pending");
  test::InDirectory here(dir.path());
  RecordStore file;
  file.append_record(test::record(5, "from the file"));
  save_records(file, "avto.dat");
  test::ToldNotices told;
  RecordStore store;
  ServerStorage storage(store, db.role_conninfo());
  storage.open();
  told.add(storage.start());
  storage.load_at_start();
  told.add(storage.enter(test::record(1, "on the server")).notices);

  ASSERT_TRUE(test::run_test_server("crash"));
  const LoadOutcome load = storage.load_file("avto.dat");
  EXPECT_EQ(load.result, LoadOutcome::Result::not_replaced);
  told.add(load.notices);
  EXPECT_EQ(told.said, std::vector<std::string>{"unreachable, not made"});
  EXPECT_EQ(makes(store), std::vector<std::string>{"on the server"});
  ASSERT_TRUE(test::run_test_server("restart"));
  EXPECT_EQ(db.admin("SELECT string_agg(make, ',') FROM avto_records"), "on the server");
}

}  // namespace
}  // namespace avto
