// The changes a copy could not send: its pending file as it is written and
// read back, cut short by a crash, and what copies that ended left pending,
// offered at the next start and sent once.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/file_lock.h"
#include "server/pending_changes.h"
#include "server/server_storage.h"
#include "server/test_server.h"
#include "server/told_notices.h"
#include "support/files.h"
#include "support/records.h"

namespace avto {
namespace {

namespace fs = std::filesystem;
using Kind = PendingChange::Kind;

const std::string here_server =
    pending_server_line({"avto", "/tmp/socket dir", "5432", "", false, true});

std::vector<PendingChange> three_changes() {
  VehicleRecord quoted = test::record(7, R"(М "кавычки" \ ,)");
  return {{Kind::enter, "c-1", 7, {}, quoted},
          {Kind::correct, "c-2", 0, {41, 3}, test::record(2, "Волга")},
          {Kind::remove, "c-3", 0, {-5, 9}, {}}};
}

// What an ended copy leaves: its file, written as it wrote it.
std::string left_file(const std::string& copy, const std::vector<PendingChange>& changes,
                      const std::string& server = here_server) {
  PendingChanges ended(server, copy);
  std::string reason;
  for (const PendingChange& c : changes) EXPECT_TRUE(ended.add(c, reason)) << reason;
  return ended.path();
}

TEST(PendingChanges, AnEndedCopysChangesReadBackAsWrittenAndACutLastLineIsLeftOut) {
  test::TempDir dir("avto-pending");
  test::InDirectory here(dir.path());
  const std::string path = left_file("1", three_changes());
  const std::string whole = dir.read_file(path);
  EXPECT_TRUE(whole.starts_with(here_server + "\r\nenter(\"c-1\",7)avto(7,")) << whole;
  EXPECT_TRUE(whole.ends_with("\r\nremove(\"c-3\",-5,9)\r\n")) << whole;

  PendingChanges reader(here_server, "2");
  PendingChanges::Left left = reader.find_left();
  EXPECT_EQ(left.files, std::vector<std::string>{path});
  EXPECT_EQ(left.changes.size(), 3u);
  std::string reason;
  ASSERT_TRUE(reader.take_over(left, reason)) << reason;
  EXPECT_EQ(reader.changes(), three_changes());
  EXPECT_EQ(dir.entries().size(), 2u) << "the ended copy's file gone: the reader's and its lock";

  // Every cut inside the last line leaves the lines before it.
  const std::size_t last = whole.rfind("remove(");
  for (std::size_t cut = last; cut + 2 < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    dir.write_file(".avto.server.9.pending", whole.substr(0, cut));
    PendingChanges again(here_server, "3");
    const PendingChanges::Left cut_left = again.find_left();
    std::size_t found = 0;
    for (const std::string& f : cut_left.files)
      if (f == ".avto.server.9.pending") found = cut_left.changes.size();
    EXPECT_EQ(found, 2u);
  }
}

// The file holds the operator's records: only its owner may read it,
// however it was last written, and over a file others could read.
TEST(PendingChanges, OnlyTheFilesOwnerMayReadIt) {
  test::TempDir dir("avto-pending");
  test::InDirectory here(dir.path());
  const mode_t mask = umask(022);
  const std::vector<PendingChange> changes = three_changes();
  PendingChanges pending(here_server, "1");
  const auto mode = [&] { return fs::status(pending.path()).permissions(); };
  std::string reason;
  ASSERT_TRUE(pending.add(changes[0], reason)) << reason;
  EXPECT_EQ(mode(), fs::perms(0600)) << "the first change";
  ASSERT_TRUE(pending.add(changes[1], reason)) << reason;
  fs::permissions(pending.path(), fs::perms(0644));
  pending.confirmed(1);
  EXPECT_EQ(mode(), fs::perms(0600)) << "written anew";

  const std::string ended = left_file("2", {changes[2]});
  fs::permissions(ended, fs::perms(0644));
  PendingChanges taker(here_server, "3");
  ASSERT_TRUE(taker.take_over(taker.find_left(), reason)) << reason;
  EXPECT_EQ(fs::status(taker.path()).permissions(), fs::perms(0600)) << "taken over";
  umask(mask);
}

TEST(PendingChanges, OnlyTheFilesOfEndedCopiesOfTheSameServerAreFound) {
  test::TempDir dir("avto-pending");
  test::InDirectory here(dir.path());
  const std::string ended = left_file("1", three_changes());
  left_file("2", three_changes(),
            pending_server_line({"other", "/tmp/socket dir", "5432", "", false, true}));
  const std::string running = left_file("3", three_changes());
  FileLock still_running(running + ".lock");
  dir.write_file(".avto.server.4.pending", "not a pending file\r\n");

  const PendingChanges::Left left = PendingChanges(here_server, "5").find_left();
  EXPECT_EQ(left.files, std::vector<std::string>{ended});
  EXPECT_EQ(left.changes.size(), 3u);
}

// A copy that ended with changes pending: the next start on the same server
// offers them, sends them once, and loads the register with them.
TEST(PendingChanges, TheNextStartOffersWhatAnEndedCopyLeftAndSendsItOnce) {
  test::TestDatabase db;
  db.let_role_create();
  test::TempDir dir("avto-pending");
  test::InDirectory here(dir.path());
  ServerTables server(db.role_conninfo());
  server.enter(test::record(1, "kept"), 1);
  const Committed gone = server.enter(test::record(2, "gone"), 2);
  // The first entry was committed before the copy ended, its answer lost.
  const std::vector<PendingChange> changes = {
      {Kind::enter, "ended-1", 3, {}, test::record(3, "typed")},
      {Kind::remove, "ended-2", 0, gone.row, {}},
      {Kind::enter, "ended-3", 4, {}, test::record(4, "also typed")}};
  server.enter(changes[0].record, 3, changes[0].request);
  left_file("ended", changes, pending_server_line(server.place()));

  test::ToldNotices told;
  RecordStore store;
  ServerStorage storage(store, db.role_conninfo());
  const Opening found = storage.open();
  EXPECT_EQ(found.found, Opening::Found::unsaved_changes);
  EXPECT_EQ(found.changes, 3u);
  const Restored restored = storage.restore();
  EXPECT_EQ(restored.applied, 3u);
  EXPECT_EQ(restored.offered, 3u);
  // Made on the server, and none waits for it.
  ASSERT_EQ(restored.report.size(), 1u);
  EXPECT_EQ(cp866_to_utf8(restored.report[0]),
            "Восстановлено изменений: 3 из 3; они внесены в базу.");
  told.add(restored.notices);
  EXPECT_EQ(told.said, std::vector<std::string>{"sent 3"});
  EXPECT_EQ(db.admin("SELECT string_agg(number || make, ',' ORDER BY place) FROM avto_records"),
            "1kept,3typed,4also typed");
  EXPECT_EQ(store.size(), 3u);
  EXPECT_EQ(dir.entries().size(), 1u) << "only the running copy's lock";

  // Given up instead, they are neither sent nor offered again.
  left_file("ended-again", {changes[2]}, pending_server_line(server.place()));
  RecordStore next_store;
  ServerStorage next(next_store, db.role_conninfo());
  ASSERT_EQ(next.open().found, Opening::Found::unsaved_changes);
  told.add(next.start());
  next.load_at_start();
  EXPECT_EQ(next_store.size(), 3u);
  EXPECT_EQ(PendingChanges(pending_server_line(server.place()), "x").find_left().changes.size(),
            0u);
}

// The file names the register by its own id: a copy naming the same server
// another way (localhost for 127.0.0.1) finds it, and so it does a file
// written before the register had an id, under the same spelling.
TEST(PendingChanges, AFileIsFoundUnderAnySpellingOfItsServer) {
  test::TestDatabase db;
  db.let_role_create();
  test::TempDir dir("avto-pending");
  test::InDirectory here(dir.path());
  ServerTables by_address(db.role_conninfo());
  left_file("ended", {three_changes()[0]}, pending_server_line(by_address.place()));
  left_file("older", {three_changes()[0]}, pending_place_line(by_address.place()));
  std::string by_name = db.role_conninfo();
  by_name.replace(by_name.find("127.0.0.1"), 9, "localhost");
  RecordStore store;
  ServerStorage storage(store, by_name);
  const Opening found = storage.open();
  EXPECT_EQ(found.found, Opening::Found::unsaved_changes);
  EXPECT_EQ(found.changes, 1u) << "the older file names 127.0.0.1, not localhost";
  RecordStore same_store;
  ServerStorage same(same_store, db.role_conninfo());
  EXPECT_EQ(same.open().changes, 2u);
}

}  // namespace
}  // namespace avto
