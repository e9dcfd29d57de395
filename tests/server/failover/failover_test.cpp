// A standby promoted in place of the server (a failover), with the
// connection string naming both and asking for the one that takes changes:
// the copies on the screen's storage and the program's commands go on on the
// promoted standby, their closed connections made again there, and nothing
// is said of it. Each test has a standby made afresh, as the test before it
// may have promoted the last one.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/server_storage.h"
#include "server/server_tables.h"
#include "server/test_server.h"
#include "server/told_notices.h"
#include "support/files.h"
#include "support/records.h"
#include "support/run_program.h"

namespace avto {
namespace {

using test::TestDatabase;

// Made before anything reads the server's settings, which then name it.
struct FreshStandby {
  FreshStandby() {
    if (!test::run_test_server("standby")) throw std::runtime_error("test-server standby failed");
  }
};

// The test's database on the server and its standby, whose tables the plain
// role may create, and a working directory of the test's own.
class Failover : public ::testing::Test {
 protected:
  Failover() { db.let_role_create(); }
  // The stopped server is started again for the database's removal.
  ~Failover() override {
    if (failed_over) test::run_test_server("restart");
  }

  bool fail_over() {
    failed_over = true;
    return test::run_test_server("failover");
  }

  // The register as the promoted standby has it: number and make, in order.
  std::string on_standby() const {
    return db.standby_admin(
        "SELECT string_agg(number || ' ' || make, ',' ORDER BY place) FROM avto_records");
  }

  FreshStandby standby;
  TestDatabase db;
  test::TempDir dir{"avto-failover"};
  bool failed_over = false;
};

std::string shown(const RecordStore& store) {
  std::string list;
  for (const RecordView& r : store.all_records())
    list += (list.empty() ? "" : ",") + std::to_string(r.number) + " " + std::string(r.make);
  return list;
}

// A copy on the screen's storage, with what it told.
struct Copy {
  explicit Copy(const std::string& conninfo) : storage(store, conninfo) {
    storage.open();
    told.add(storage.start());
    told.add(storage.load_at_start().notices);
  }

  // A command as the main menu runs it, with the change it makes.
  ChangeOutcome command(const std::function<ChangeOutcome()>& change) {
    told.add(storage.before_command());
    ChangeOutcome outcome = change();
    told.add(outcome.notices);
    told.add(storage.after_command());
    return outcome;
  }
  ChangeOutcome enter(const std::string& make) {
    return command([&] { return storage.enter(test::record(store.next_record_number(), make)); });
  }
  ChangeOutcome correct(std::int16_t number, const std::string& make) {
    const RecordRef which = store.find_held_by_number(number).front().ref;
    return command([&] { return storage.correct(which, test::record(number, make)); });
  }

  RecordStore store;
  ServerStorage storage;
  test::ToldNotices told;
};

// How a copy waited at the main menu around the failover: how many of its
// ticks, each beginning a reading of the others' changes or taking one in,
// came before it and after it.
struct Waiting {
  const char* how;
  int ticks_before;
  int ticks_after;
};

constexpr Waiting waitings[] = {
    {"no tick: its last change answered, nothing read since", 0, 0},
    {"a reading begun, its answer unread", 1, 0},
    {"ticks only on the closed connection", 0, 2},
    {"a reading begun before and taken in after", 1, 2},
};

void tick(Copy& copy, int times) {
  for (int i = 0; i < times; ++i) copy.storage.keep_current();
}

TEST_F(Failover, EveryIdleCopyGoesOnOnThePromotedStandbyWithoutAWord) {
  std::deque<Copy> copies;
  const auto nth = [](std::size_t i) { return std::to_string(i + 1); };
  for (std::size_t i = 0; i < std::size(waitings); ++i) {
    copies.emplace_back(db.role_conninfo_with_standby()).enter("before " + nth(i));
    tick(copies[i], waitings[i].ticks_before);
  }
  ASSERT_TRUE(fail_over());

  for (std::size_t i = 0; i < std::size(waitings); ++i) {
    SCOPED_TRACE(waitings[i].how);
    tick(copies[i], waitings[i].ticks_after);
    EXPECT_EQ(copies[i].enter("after " + nth(i)).result, ChangeOutcome::Result::done);
    EXPECT_EQ(copies[i].correct(static_cast<std::int16_t>(i + 1), "corrected " + nth(i)).result,
              ChangeOutcome::Result::done);
  }
  // Each copy's entry and correction at the end, the copies one after another.
  const std::string expected =
      "5 after 1,1 corrected 1,6 after 2,2 corrected 2,7 after 3,3 corrected 3,8 after 4,4 "
      "corrected 4";
  EXPECT_EQ(on_standby(), expected);
  for (std::size_t i = 0; i < std::size(waitings); ++i) {
    SCOPED_TRACE(waitings[i].how);
    Copy& copy = copies[i];
    copy.told.add(copy.storage.refresh());
    EXPECT_EQ(copy.told.said, std::vector<std::string>{});
    EXPECT_EQ(shown(copy.store), expected);
    EXPECT_EQ(cp866_to_utf8(copy.storage.where()).find("нет связи"), std::string::npos);
  }
}

// The same database as a URI: the server's and the standby's addresses in
// one list.
std::string uri_with_standby(const TestDatabase& db) {
  const test::TestServer& server = test::test_server();
  return "postgresql://" + server.role + ":" + server.password + "@127.0.0.1:" + server.port +
         ",127.0.0.1:" + server.standby_port + "/" + db.name() + "?target_session_attrs=read-write";
}

TEST_F(Failover, TheCommandsFindThePromotedStandbyWhileTheServerIsDown) {
  const auto run = [&](const std::string& conninfo, const std::vector<std::string>& command) {
    std::vector<std::string> args{"--database", conninfo};
    args.insert(args.end(), command.begin(), command.end());
    // No server named in the environment.
    return test::run_without_terminal(AVTO_BINARY, args, dir.path(), {"AVTO_DATABASE"});
  };
  ServerTables server(db.role_conninfo());
  server.enter(test::record(0, "first"), 1);
  server.enter(test::record(0, "second"), 2);
  const test::Finished before = run(db.role_conninfo_with_standby(), {"export"});
  ASSERT_EQ(before.status, 0) << before.err;
  ASSERT_TRUE(fail_over());

  const std::string place = "database " + db.name() + " on 127.0.0.1 port " +
                            test::test_server().standby_port + ": 2 records\n";
  for (const std::string& conninfo : {db.role_conninfo_with_standby(), uri_with_standby(db)}) {
    SCOPED_TRACE(conninfo);
    test::expect_success(run(conninfo, {"check"}), place);
    test::expect_success(run(conninfo, {"export"}), before.out);
  }
}

}  // namespace
}  // namespace avto
