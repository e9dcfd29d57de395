/*
 * Checks what open_register does with the journal it finds at start: restore its changes, drop
 * them, leave it to another running copy, or begin a new one. A test writes the journal, and where
 * needed the base file and the lock, straight to a temporary directory. It queues the answering
 * keys before the call, then compares the returned RegisterStart, the store and what is on disk. A
 * FileStorage stands for one run of the program, so where its scope ends decides whether a check
 * sees the run still open or already ended.
 */
#include "dialogs/register_start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/register_start.h"
#include "files/file_lock.h"
#include "records/fingerprint.h"
#include "records/record_syntax.h"
#include "storage/file_storage.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "support/journal_texts.h"
#include "support/processes.h"
#include "support/records.h"
#include "support/screen_rows.h"
#include "support/scripted_console.h"
#include "support/scripted_terminal.h"
#include "system/cp866.h"

namespace avto {
namespace {

namespace fs = std::filesystem;
using test::added;
using test::base_fields;
using test::changes_on_disk;
using test::journal_text;
using test::read_bytes;
using test::record;
using test::removed;
using test::write_bytes;
namespace key = test::key;

// The program's start as the journal meets it: the main window open, in a
// directory of its own.
class RegisterStartTest : public ::testing::Test {
 protected:
  // Runs after a fatal failure too, so a file fault still set does not carry over into the next
  // test.
  ~RegisterStartTest() override { file_fault::clear(); }

  bool journal_exists() const { return fs::exists(journal_name); }
  const Screen& shown() const { return terminal.last_presented; }

  // Member order matters: the directory exists before in_dir enters it and is destroyed after
  // in_dir. The store outlives the FileStorage that a test body builds on it.
  test::TempDir dir{"journal_test"};
  test::InDirectory in_dir{dir.path()};
  test::ScriptedConsole run;
  test::ScriptedTerminal& terminal = run.terminal;
  Console& console = run.console;
  RecordStore store;
};

// A correction is here a "-" line followed by a "+" line, where the restore cases below use one
// "*" line with ">". Applied in order, +A, -A, +A2 leave A2 alone in the store.
TEST_F(RegisterStartTest, AJournalOfTheVersionBeforeIsStillRead) {
  const VehicleRecord a = record(1, "A"), a2 = record(1, "A2");
  std::string left = journal_text(test::ended_process_id(), 1000, "", {});
  for (const std::string& line :
       {"+" + record_line(a), "-" + record_line(a), "+" + record_line(a2)})
    left += line + "\n";
  write_bytes(journal_name, left);
  // Reading the file back first separates a parsing failure from a failure to apply the changes.
  EXPECT_EQ(changes_on_disk(), (std::vector{added(a), removed(a), added(a2)}));
  // Enter takes the first item of the offer, restoring; "x" is the key the report waits for.
  terminal.type(key::enter).type("x");
  FileStorage storage(store);
  EXPECT_EQ(open_register(console, storage), RegisterStart::restored);
  EXPECT_EQ(test::records_of(store), std::vector{a2});
}

// ---- The journal found at start ----

TEST_F(RegisterStartTest, WithoutAJournalThisRunsOneStarts) {
  FileStorage storage(store);
  EXPECT_EQ(open_register(console, storage), RegisterStart::load);
  EXPECT_TRUE(journal_exists());
  storage.enter(record(1));
  EXPECT_EQ(changes_on_disk(), std::vector{added(record(1))}) << "the journal is this run's";
  EXPECT_EQ(terminal.presents, 0) << "nothing asked";
}

TEST_F(RegisterStartTest, AJournalWithoutChangesOfAnEndedRunIsReplacedSilently) {
  write_bytes(journal_name, journal_text(test::ended_process_id(), 1000, "", {}));
  FileStorage storage(store);
  EXPECT_EQ(open_register(console, storage), RegisterStart::load);
  // The file held an ended process's id, so finding our own shows that the journal was replaced
  // and not merely accepted.
  EXPECT_EQ(read_journal(journal_name)->owner.pid, getpid());
  EXPECT_EQ(terminal.presents, 0);
}

struct Restore {
  const char* what;
  std::vector<std::string> lines;
  // When true, avto.dat is rewritten after its base fields were taken, so the journal describes a
  // base that is no longer there.
  bool change_base;
  std::vector<VehicleRecord> records;  // after the restore
  std::size_t applied;                 // the changes kept in this run's journal
  std::vector<std::string> report;     // interior rows 2 on
};

// Each case starts from a base holding the one record D. In the last case the base has become D,
// D: adding T works, removing record 9 finds nothing, so the store ends as D, D, T and the report
// says 1 of 2.
TEST_F(RegisterStartTest, TheChangesOfAnEndedRunAreRestoredOntoTheirBase) {
  const VehicleRecord on_disk = record(1, "D"), typed = record(2, "T");
  const Restore cases[] = {
      {"onto the base",
       {"+" + record_line(typed), "-" + record_line(on_disk)},
       false,
       {typed},
       2,
       {"  Восстановлено изменений: 2 из 2; они не записаны в базу.",
        "  Нажмите любую клавишу..."}},
      {"a correction, as one change",
       {"*" + record_line(on_disk) + ">" + record_line(typed)},
       false,
       {typed},
       1,
       {"  Восстановлено изменений: 1 из 1; они не записаны в базу.",
        "  Нажмите любую клавишу..."}},
      {"a correction of a record not there: neither half made",
       {"*" + record_line(record(9)) + ">" + record_line(typed)},
       false,
       {on_disk},
       0,
       {"  Восстановлено изменений: 0 из 1; они не записаны в базу.",
        "  Не удалось применить изменений: 1", "  Нажмите любую клавишу..."}},
      {"onto a changed base, one change left over",
       {"+" + record_line(typed), "-" + record_line(record(9))},
       true,
       {on_disk, on_disk, typed},
       1,
       {"  Восстановлено изменений: 1 из 2; они не записаны в базу.",
        "  Файл базы изменился после прошлой работы.", "  Не удалось применить изменений: 1",
        "  Нажмите любую клавишу..."}},
  };
  for (const Restore& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes("avto.dat", record_line(on_disk) + "\r\n");
    // Must be taken before the rewrite below, or the journal would match the changed base and the
    // warning row would not be expected.
    const std::string base = base_fields("avto.dat");
    if (c.change_base)
      write_bytes("avto.dat", record_line(on_disk) + "\r\n" + record_line(on_disk) + "\r\n");
    write_bytes(journal_name, journal_text(test::ended_process_id(), 1000, base, c.lines));
    RecordStore restored;
    test::ScriptedConsole start;
    start.terminal.type(key::enter + "x");  // restore, then the key the report waits for
    test::ScriptedTerminal& keys = start.terminal;
    Console& screen = start.console;
    {
      // The inner scope ends this run before the last check of the case, and before the next case
      // writes its own journal.
      FileStorage storage(restored);
      EXPECT_EQ(open_register(screen, storage), RegisterStart::restored);
      EXPECT_EQ(test::records_of(restored), c.records);
      for (std::size_t r = 0; r < c.report.size(); ++r)
        EXPECT_EQ(test::interior_row(keys.last_presented, 2 + static_cast<int>(r)), c.report[r]);
      // Both keys must be used up: a leftover "x" would mean that the report did not wait.
      EXPECT_EQ(keys.keys_left(), 0u);
      // Unsaved: the journal now this run's, with what was applied.
      const std::optional<JournalContents> now = read_journal(journal_name);
      // Fatal, because the lines below dereference the optional.
      ASSERT_TRUE(now);
      EXPECT_EQ(now->owner.pid, getpid());
      EXPECT_EQ(now->changes.size(), c.applied);
      EXPECT_EQ(storage.journal().has_unsaved_changes(), c.applied > 0);
    }
    // Checked after the storage is gone: with nothing applied, as for the correction of the
    // missing record 9, the run's end removes the journal.
    EXPECT_EQ(journal_exists(), c.applied > 0) << "kept at the end while changes are unsaved";
  }
}

TEST_F(RegisterStartTest, TheOfferNamesTheChangesAndCanBeDeclinedOrLeft) {
  const std::string left =
      journal_text(test::ended_process_id(), 1000, "", {"+" + record_line(record(1))});
  struct Case {
    const char* what;
    std::string keys;
    RegisterStart start;
    // Whether the file still equals, byte for byte, what the ended run left. Esc must keep it so
    // that the offer can be made again.
    bool journal_as_left;
  };
  const Case cases[] = {
      {"discard", key::down + key::enter, RegisterStart::load, false},
      {"Esc", key::esc, RegisterStart::quit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(journal_name, left);
    test::ScriptedConsole start;
    start.terminal.type(c.keys);
    test::ScriptedTerminal& keys = start.terminal;
    Console& screen = start.console;
    RecordStore fresh;
    FileStorage storage(fresh);
    EXPECT_EQ(open_register(screen, storage), c.start);
    const std::string title = test::row_utf8(keys.last_presented, 8);
    // The count comes from the single "+" line. The text after "последнее " is not compared.
    EXPECT_NE(title.find("Несохраненных изменений: 1, последнее "), std::string::npos) << title;
    EXPECT_NE(test::row_utf8(keys.last_presented, 9).find("Восстановить"), std::string::npos);
    EXPECT_EQ(test::records_of(fresh), std::vector<VehicleRecord>{});
    // The storage is still alive here, so this shows what the answer itself did to the journal,
    // not what the end of the run does.
    EXPECT_EQ(read_bytes(journal_name) == left, c.journal_as_left);
  }
}

// The lock of a running copy: held through another open file, as another
// process would hold it.
TEST_F(RegisterStartTest, ACopyHoldingTheLockIsAnotherCopyWarnedOf) {
  const std::string other = journal_text(4321, 1000, "", {"+" + record_line(record(1))});
  // Declared outside the loop, so the lock stays held through all the cases and the final check.
  const FileLock others_lock(journal_lock_name);
  // Fatal, since without the lock the cases would not meet another copy at all.
  ASSERT_EQ(others_lock.state(), FileLock::State::held);
  struct Case {
    const char* what;
    bool journal_written;  // else it holds the lock and has written no journal yet
    std::string keys;
    RegisterStart start;
    std::string shown_last;  // on row 3 at the last key wait
  };
  const Case cases[] = {
      {"end here", true, key::enter, RegisterStart::quit, "программы (процесс 4321)."},
      {"go on without a journal", true, key::down + key::enter + "x", RegisterStart::load,
       "Журнал изменений этой копии не ведется."},
      {"no journal yet", false, key::enter, RegisterStart::quit, "другая копия программы."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one directory, and "no journal yet" needs the file from the case before it
    // gone.
    fs::remove(journal_name);
    if (c.journal_written) write_bytes(journal_name, other);
    test::ScriptedConsole start;
    start.terminal.type(c.keys);
    test::ScriptedTerminal& keys = start.terminal;
    Console& screen = start.console;
    RecordStore fresh;
    {
      FileStorage storage(fresh);
      EXPECT_EQ(open_register(screen, storage), c.start);
      // Made even after a refused start: a change entered in this copy must not reach the other
      // copy's journal, which is compared once the storage has closed.
      storage.enter(record(7));
    }
    EXPECT_NE(test::row_utf8(keys.last_presented, 3).find(c.shown_last), std::string::npos)
        << test::row_utf8(keys.last_presented, 3);
    EXPECT_EQ(journal_exists(), c.journal_written) << "the other copy's journal is left alone";
    if (c.journal_written) {
      EXPECT_EQ(read_bytes(journal_name), other);
    }
    EXPECT_EQ(keys.keys_left(), 0u);
  }
  EXPECT_TRUE(fs::exists(journal_lock_name)) << "the other copy's lock file stays";
}

// Whatever the process id says: this very process runs, as a killed copy
// not yet reaped still does for /proc.
TEST_F(RegisterStartTest, AJournalWhoseLockIsFreeBelongsToNoRunningCopy) {
  // With our own id and start time, the journal names a process that really is running, so only
  // the free lock can show that its owner is gone.
  const ProcessIdentity me = ProcessIdentity::of_this_process();
  for (const bool lock_file_left : {false, true}) {
    SCOPED_TRACE(lock_file_left ? "the lock file left by a killed copy" : "no lock file");
    write_bytes(journal_name,
                journal_text(getpid(), me.start_time, "", {"+" + record_line(record(1))}));
    // An empty lock file that nobody holds: its presence alone must not count as a running copy.
    if (lock_file_left) write_bytes(journal_lock_name, "");
    test::ScriptedConsole start;
    start.terminal.type(key::enter + "x");
    RecordStore restored;
    FileStorage storage(restored);
    EXPECT_EQ(open_register(start.console, storage), RegisterStart::restored);
    EXPECT_EQ(test::records_of(restored), std::vector{record(1)});
    // A second open of the lock file is refused even within this process, which lets the test see
    // the run's own lock.
    EXPECT_EQ(FileLock(journal_lock_name).state(), FileLock::State::held_by_other)
        << "held by this run now";
  }
}

// The journal's file is replaced by rename on every load and save; the lock
// beside it is not, and goes only with the run.
TEST_F(RegisterStartTest, TheLockIsHeldForTheWholeRun) {
  {
    FileStorage storage(store);
    EXPECT_EQ(open_register(console, storage), RegisterStart::load);
    write_bytes("avto.dat", "");
    EXPECT_EQ(storage.load_file("avto.dat").result, LoadOutcome::Result::loaded);
    storage.enter(record(1));
    EXPECT_FALSE(storage.save_file("avto.dat").failed);
    EXPECT_EQ(FileLock(journal_lock_name).state(), FileLock::State::held_by_other);
    // A second Journal must be refused as well, after the load and the save have both replaced the
    // journal file.
    Journal second;
    EXPECT_FALSE(second.lock());
  }
  EXPECT_FALSE(fs::exists(journal_lock_name)) << "removed as the run ends";
  // The lock can be taken again once the run has ended.
  EXPECT_EQ(FileLock(journal_lock_name).state(), FileLock::State::held);
}

// The program ended between a save's file being put in place and the
// journal being told: the file holds the register, nothing is unsaved.
TEST_F(RegisterStartTest, ASaveThatCompletedBeforeTheJournalWasToldLeavesNothingToRestore) {
  const VehicleRecord a = record(1, "A"), b = record(2, "B");
  const std::vector<VehicleRecord> saved = {a, b};
  // The mark carries the number of records and the fingerprint of the register being saved, here 2
  // for A and B. The file on disk is judged against it.
  const std::string mark = "=save(2," + std::to_string(fingerprint(saved)) + ")";
  struct Case {
    const char* what;
    std::string file;  // avto.dat when the program ended
    RegisterStart start;
  };
  const Case cases[] = {
      {"the save's file in place", record_line(a) + "\r\n" + record_line(b) + "\r\n",
       RegisterStart::load},
      {"the old file left by a failed save", record_line(a) + "\r\n", RegisterStart::restored},
      {"a file of other records", record_line(b) + "\r\n", RegisterStart::restored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("avto.dat");
    write_bytes("avto.dat", record_line(a) + "\r\n");
    // Describes the file before the save, with A alone; the journal then adds B and ends with the
    // mark.
    const std::string base = base_fields("avto.dat");
    write_bytes(journal_name,
                journal_text(test::ended_process_id(), 1000, base, {"+" + record_line(b), mark}));
    // For the failed save the file stays untouched, so it still is the base that the journal
    // describes.
    if (c.file != record_line(a) + "\r\n") {
      fs::remove("avto.dat");  // a new file, as a save's rename makes it
      write_bytes("avto.dat", c.file);
    }
    test::ScriptedConsole start;
    // Queued for every case, though a start that asks nothing leaves them unread; keys_left is
    // therefore not checked here.
    start.terminal.type(key::enter + "x");
    test::ScriptedTerminal& keys = start.terminal;
    Console& screen = start.console;
    RecordStore fresh;
    FileStorage storage(fresh);
    EXPECT_EQ(open_register(screen, storage), c.start);
    EXPECT_EQ(keys.presents == 0, c.start == RegisterStart::load) << "asked only when unsaved";
  }
}

}  // namespace
}  // namespace avto
