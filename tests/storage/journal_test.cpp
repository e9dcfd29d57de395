#include "storage/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/file_lock.h"
#include "records/fingerprint.h"
#include "records/record_syntax.h"
#include "storage/file_storage.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "support/journal_texts.h"
#include "support/processes.h"
#include "support/records.h"
#include "system/cp866.h"

namespace avto {
namespace {

namespace fs = std::filesystem;
using test::added;
using test::changes_on_disk;
using test::corrected;
using test::journal_text;
using test::read_bytes;
using test::record;
using test::removed;
using test::write_bytes;

// The journal and the file storage in a directory of their own.
class JournalTest : public ::testing::Test {
 protected:
  ~JournalTest() override { file_fault::clear(); }

  bool journal_exists() const { return fs::exists(journal_name); }

  // The record of the store that equals `r`, as a command chooses it.
  RecordRef held(const VehicleRecord& r) const { return *store.find_equal(view_of(r)); }

  test::TempDir dir{"journal_test"};
  test::InDirectory in_dir{dir.path()};
  RecordStore store;
};

// The register that the journal on the disk gives on top of `base`.
std::vector<VehicleRecord> replayed_onto(RecordStore base) {
  if (const std::optional<JournalContents> contents = read_journal(journal_name))
    for (const JournalChange& c : contents->changes) apply(base, c);
  return test::records_of(base);
}

TEST_F(JournalTest, EveryChangeIsOnTheDiskBeforeTheStoreShowsIt) {
  FileStorage storage(store);
  EXPECT_EQ(storage.start(), Notices{});
  const VehicleRecord a = record(1, "A"), b = record(2, "B"), twin = record(3, "T");

  EXPECT_EQ(storage.enter(a).result, ChangeOutcome::Result::done);
  EXPECT_EQ(changes_on_disk(), std::vector{added(a)});
  storage.enter(twin);
  storage.enter(twin);
  storage.enter(b);
  // A correction: the old record out, the corrected one in at the end.
  VehicleRecord a2 = a;
  a2.make = "A2";
  storage.correct(held(a), a2);
  storage.remove(held(twin));  // either of two equal records: the same register

  const std::vector<JournalChange> expected = {added(a), added(twin),      added(twin),
                                               added(b), corrected(a, a2), removed(twin)};
  EXPECT_EQ(changes_on_disk(), expected);
  EXPECT_TRUE(storage.journal().has_unsaved_changes());

  // Replayed onto an empty register, the changes give this one exactly.
  EXPECT_EQ(replayed_onto({}), test::records_of(store));
}

// Each line as one write: the half that a crash, or a disk that filled up,
// leaves of the write is no line at all.
TEST_F(JournalTest, ACorrectionIsOneLineThatIsOnTheDiskWholeOrNotAtAll) {
  const VehicleRecord old = record(1, "Old"), kept = record(2, "K");
  VehicleRecord now = old;
  now.make = "New";
  RecordStore base;
  base.append_record(old);
  base.append_record(kept);
  struct Case {
    const char* what;
    long cut_write;  // the correction's n-th write is cut short; 0: none
    std::vector<VehicleRecord> recovered;
  };
  const Case cases[] = {
      {"written", 0, {kept, now}},
      {"its first write cut short", 1, {old, kept}},
      {"a second write cut short", 2, {kept, now}},  // there is none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(journal_name);
    RecordStore register_now = test::copy_of(base);
    FileStorage storage(register_now);
    EXPECT_EQ(storage.start(), Notices{});
    file_fault::inject({c.cut_write, false});
    const ChangeOutcome outcome = storage.correct(*register_now.find_equal(view_of(old)), now);
    file_fault::clear();
    const std::vector<JournalChange> changes = changes_on_disk();
    EXPECT_TRUE(changes.empty() || changes == std::vector{corrected(old, now)});
    EXPECT_EQ(replayed_onto(test::copy_of(base)), c.recovered);
    EXPECT_EQ(outcome.notices.size(), changes.empty() ? 1u : 0u) << "said when not written";
    EXPECT_EQ(test::records_of(register_now), (std::vector{kept, now})) << "made all the same";
  }
}

TEST_F(JournalTest, EveryLineEndsInCrLf) {
  store.append_record(record(1, "B"));
  const auto lines_end_in_cr_lf = [](const std::string& bytes) {
    for (std::size_t lf = bytes.find('\n'); lf != std::string::npos; lf = bytes.find('\n', lf + 1))
      if (lf == 0 || bytes[lf - 1] != '\r') return false;
    return bytes.ends_with("\r\n");
  };
  Journal appended_to;
  EXPECT_FALSE(appended_to.start());
  EXPECT_FALSE(appended_to.add(added(record(1, "A"))));
  EXPECT_FALSE(appended_to.add(corrected(record(1, "A"), record(1, "B"))));
  EXPECT_FALSE(appended_to.saving(store));
  const std::string appended = read_bytes(journal_name);
  EXPECT_EQ(std::ranges::count(appended, '\n'), 4) << appended;
  EXPECT_TRUE(lines_end_in_cr_lf(appended)) << appended;

  Journal restored;
  EXPECT_FALSE(restored.start(std::nullopt, read_journal(journal_name)->changes));  // written whole
  const std::string whole = read_bytes(journal_name);
  EXPECT_EQ(std::ranges::count(whole, '\n'), 3) << whole;
  EXPECT_TRUE(lines_end_in_cr_lf(whole)) << whole;
}

TEST_F(JournalTest, TheFirstLineNamesTheOwnerAndTheBase) {
  write_bytes("avto.dat", "");
  Journal journal;
  EXPECT_FALSE(journal.start());
  std::optional<JournalContents> contents = read_journal(journal_name);
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->owner.pid, getpid());
  EXPECT_EQ(contents->owner.host, ProcessIdentity::of_this_process().host);
  EXPECT_FALSE(contents->base) << "nothing loaded yet";

  EXPECT_FALSE(journal.rebase(FileIdentity::of("avto.dat")));
  contents = read_journal(journal_name);
  ASSERT_TRUE(contents && contents->base);
  EXPECT_EQ(contents->base->path, (dir.path() / "avto.dat").string());
  EXPECT_TRUE(contents->base->unchanged_since(FileIdentity::of("avto.dat")));
}

TEST_F(JournalTest, ALoadOrSaveStartsItAfresh) {
  FileStorage storage(store);
  EXPECT_EQ(storage.start(), Notices{});
  storage.enter(record(1));
  EXPECT_FALSE(storage.save_file("saved.dat").failed);
  EXPECT_EQ(changes_on_disk(), std::vector<JournalChange>{});
  EXPECT_FALSE(storage.journal().has_unsaved_changes());
  EXPECT_EQ(read_journal(journal_name)->base->path, (dir.path() / "saved.dat").string());
}

TEST_F(JournalTest, TheJournalGoesAtTheEndOnlyWhenNothingIsUnsaved) {
  {
    Journal journal;
    EXPECT_FALSE(journal.start());
  }
  EXPECT_FALSE(journal_exists()) << "nothing unsaved";
  {
    FileStorage storage(store);
    EXPECT_EQ(storage.start(), Notices{});
    storage.enter(record(1));
  }
  EXPECT_EQ(changes_on_disk(), std::vector{added(record(1))}) << "kept for the next start";
  {
    Journal other;  // never started: another copy's journal is not its own
  }
  EXPECT_TRUE(journal_exists());
}

// It holds the operator's records: only its owner may read it, from the
// start, after each change and save, and over a journal others could read.
TEST_F(JournalTest, OnlyItsOwnerMayReadIt) {
  const auto mode = [] { return fs::status(journal_name).permissions(); };
  const mode_t mask = umask(022);
  write_bytes(journal_name, journal_text(test::ended_process_id(), 1000, "", {}));
  fs::permissions(journal_name, fs::perms(0644));
  FileStorage storage(store);
  EXPECT_EQ(storage.start(), Notices{});
  EXPECT_EQ(mode(), fs::perms(0600)) << "started";
  storage.enter(record(1));
  EXPECT_EQ(mode(), fs::perms(0600)) << "a change";
  EXPECT_FALSE(storage.save_file("saved.dat").failed);
  EXPECT_EQ(mode(), fs::perms(0600)) << "saved";
  EXPECT_EQ(fs::status("saved.dat").permissions(), fs::perms(0644))
      << "the database file as any other that the umask allows";
  umask(mask);
}

TEST_F(JournalTest, ALastLineCutShortByACrashIsLeftOut) {
  // journal_text ends the second line with CR LF too, so what shows it to be cut is the unfinished
  // record, with its quote still open. The whole line before it must survive.
  write_bytes(journal_name, journal_text(test::ended_process_id(), 1000, "",
                                         {"+" + record_line(record(1)), "+avto(2,\"cut"}));
  const std::optional<JournalContents> contents = read_journal(journal_name);
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->changes, std::vector{added(record(1))});
}

// The failure is the change's outcome, told once, with the store already
// changed: the program goes on without the journal.
TEST_F(JournalTest, AJournalThatCannotBeWrittenIsSaidOnceAndTheProgramGoesOn) {
  FileStorage storage(store);
  file_fault::inject({1, false});  // the disk is full from the first write on
  const Notices at_start = storage.start();
  ASSERT_EQ(at_start.size(), 1u);
  EXPECT_EQ(cp866_to_utf8(at_start[0].title), " Журнал изменений ");
  EXPECT_EQ(
      at_start[0].lines,
      (std::vector<std::string>{utf8_to_cp866("Журнал несохраненных изменений не записывается:"),
                                utf8_to_cp866("нет места на диске"),
                                utf8_to_cp866("до записи базы изменения не защищены от сбоя.")}));
  const ChangeOutcome entered = storage.enter(record(1));
  EXPECT_EQ(entered.result, ChangeOutcome::Result::done);
  EXPECT_EQ(entered.notices, Notices{}) << "said once";
  EXPECT_EQ(test::records_of(store), std::vector{record(1)});
}

TEST_F(JournalTest, ASaveLeavesItsMarkUntilItCompletes) {
  store.append_record(record(1));
  Journal journal;
  EXPECT_FALSE(journal.start());
  EXPECT_FALSE(journal.add(added(record(1))));
  EXPECT_FALSE(journal.saving(store));
  const std::optional<JournalContents> contents = read_journal(journal_name);
  ASSERT_TRUE(contents && contents->last_save);
  EXPECT_EQ(contents->last_save->changes, 1u);
  EXPECT_EQ(contents->last_save->records, 1u);
  EXPECT_EQ(contents->last_save->fingerprint, fingerprint(store.all_records()));
  EXPECT_EQ(contents->changes, std::vector{added(record(1))}) << "the mark is no change";
  EXPECT_TRUE(journal.has_unsaved_changes());
}

}  // namespace
}  // namespace avto
