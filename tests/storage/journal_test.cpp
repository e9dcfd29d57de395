/*
 * Checks the journal of unsaved register changes through real files in a temporary directory,
 * while a scripted terminal supplies the keys and keeps what was last presented. The first tests
 * drive a Journal directly: it is started, the store is told to report to it, records are appended
 * or removed, and the file is read back with read_journal. The later ones write a journal as an
 * ended or running process would have left it, call take_over_journal, and compare its answer, the
 * store, the screen and the file. Keys are queued before the call that will wait for them.
 */
#include "storage/journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "records/fingerprint.h"
#include "storage/database_file.h"
#include "storage/recovery.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/records.h"
#include "support/screen_rows.h"
#include "support/scripted_terminal.h"

namespace avto {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::record;
using test::write_bytes;
namespace key = test::key;

// The program's start as the journal meets it: the main window open, in a
// directory of its own.
class JournalTest : public ::testing::Test {
 protected:
  // The main window makes the window depth 1 from the outset, which is the depth a test expects to
  // find again once a message window has closed.
  JournalTest() { console.windows.open_window({1, 7, 23, " main ", 0, 0, 25, 80}); }
  // An injected fault is held outside the fixture, so without this call it would carry over into
  // the next test.
  ~JournalTest() override { file_fault::clear(); }

  // An unreadable or absent journal gives the same empty list as one without changes. Where that
  // difference matters, the tests call read_journal or journal_exists themselves.
  std::vector<JournalChange> changes_on_disk() const {
    const std::optional<JournalContents> contents = read_journal(journal_name);
    return contents ? contents->changes : std::vector<JournalChange>{};
  }
  bool journal_exists() const { return fs::exists(journal_name); }
  const Screen& shown() const { return terminal.last_presented; }

  // The order of these members counts: the directory must exist before it is entered, and the
  // terminal before the console built on it. Destruction runs the other way, so the directory is
  // left before it is removed.
  test::TempDir dir{"journal_test"};
  test::InDirectory in_dir{dir.path()};
  test::ScriptedTerminal terminal;
  Console console{terminal};
  RecordStore store;
};

// A start of the program of its own: the main window open, and the keys
// that the operator will type.
struct StartScreen {
  // Cases in a loop each build one of these, so counts such as presents and keys_left start afresh
  // and no key left by one case reaches the next.
  explicit StartScreen(const std::string& typed) {
    keys.type(typed);
    screen.windows.open_window({1, 7, 23, " main ", 0, 0, 25, 80});
  }
  test::ScriptedTerminal keys;
  Console screen{keys};
};

// The first field is the appended flag: true replays as an append, false as a removal.
JournalChange added(VehicleRecord r) {
  return {true, std::move(r)};
}
JournalChange removed(VehicleRecord r) {
  return {false, std::move(r)};
}

// A journal as an earlier run left it.
std::string journal_text(long pid, std::int64_t start, const std::string& base_fields,
                         const std::vector<std::string>& lines) {
  // With pid 7, start 1000, no base fields and the one line "+x", the result is
  // journal(7,"<host>","someone",1000) and then +x, each ended by CR LF. The host is this
  // machine's, as it is in a journal that this process writes.
  std::string header = "journal(" + std::to_string(pid) + ",";
  append_quoted(header, ProcessIdentity::of_this_process().host);
  header += ",\"someone\"," + std::to_string(start) + base_fields + ")\r\n";
  for (const std::string& line : lines) header += line + "\r\n";
  return header;
}

// The result opens with its own comma because journal_text sets it directly behind the start time;
// an empty string there means a journal without a base. Size, time and inode are those of the
// moment of the call, so a test that wants a changed base must call this before it changes the
// file.
std::string base_fields(const std::string& name) {
  const FileIdentity id = FileIdentity::of(name);
  std::string fields = ",";
  append_quoted(fields, id.path);
  return fields + "," + std::to_string(id.size) + "," + std::to_string(id.mtime_ns) + "," +
         std::to_string(id.inode);
}

// The journal is read while it is still open and in use, so a line held back in a buffer until the
// destructor would fail the test.
TEST_F(JournalTest, EveryChangeIsOnTheDiskAsItCompletes) {
  Journal journal(console);
  journal.start();
  store.watch(&journal);
  const VehicleRecord a = record(1, "A"), b = record(2, "B"), twin = record(3, "T");

  store.append_record(a);
  EXPECT_EQ(changes_on_disk(), std::vector{added(a)});
  store.append_record(twin);
  store.append_record(twin);
  store.append_record(b);
  // A correction: the old record out, the corrected one in at the end.
  VehicleRecord corrected = a;
  // From here the register goes from A, T, T, B to T, T, B, A2 and then, with one twin gone, to T,
  // B, A2. The replay below must arrive at the same three in the same order.
  corrected.make = "A2";
  store.remove_record(a);
  store.append_record(corrected);
  store.remove_record(twin);  // either of two equal records: the same register

  const std::vector<JournalChange> expected = {added(a),   added(twin),      added(twin),  added(b),
                                               removed(a), added(corrected), removed(twin)};
  EXPECT_EQ(changes_on_disk(), expected);
  EXPECT_TRUE(journal.has_unsaved_changes());

  // Replayed onto an empty register, the changes give this one exactly.
  RecordStore replayed;
  // The changes must be applied in file order, since a removal needs its record to be there
  // already. The cast drops the result of remove_record, because both arms of the conditional have
  // to be void.
  for (const JournalChange& c : changes_on_disk())
    c.appended ? replayed.append_record(c.record)
               : static_cast<void>(replayed.remove_record(c.record));
  EXPECT_EQ(test::records_of(replayed), test::records_of(store));
}

TEST_F(JournalTest, TheFirstLineNamesTheOwnerAndTheBase) {
  // An avto.dat is present before the start, which shows that starting a journal does not take it
  // as the base; a call to rebase does that.
  write_bytes("avto.dat", "");
  Journal journal(console);
  journal.start();
  std::optional<JournalContents> contents = read_journal(journal_name);
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->owner.pid, getpid());
  EXPECT_EQ(contents->owner.host, ProcessIdentity::of_this_process().host);
  EXPECT_FALSE(contents->base) << "nothing loaded yet";

  journal.rebase(FileIdentity::of("avto.dat"));
  contents = read_journal(journal_name);
  ASSERT_TRUE(contents && contents->base);
  // The name was given relative to the directory, yet the base is stored as a full path.
  EXPECT_EQ(contents->base->path, (dir.path() / "avto.dat").string());
  EXPECT_TRUE(contents->base->unchanged_since(FileIdentity::of("avto.dat")));
}

// One change is journalled before the rebase, so the empty list afterwards shows that the old
// lines were dropped and not that there were none.
TEST_F(JournalTest, ALoadOrSaveStartsItAfresh) {
  Journal journal(console);
  journal.start();
  store.watch(&journal);
  store.append_record(record(1));
  write_bytes("saved.dat", "x");
  journal.rebase(FileIdentity::of("saved.dat"));
  EXPECT_EQ(changes_on_disk(), std::vector<JournalChange>{});
  EXPECT_FALSE(journal.has_unsaved_changes());
  EXPECT_EQ(read_journal(journal_name)->base->path, (dir.path() / "saved.dat").string());
}

// The inner blocks end each Journal's life at a chosen point, as it is the destructor that removes
// or keeps the file.
TEST_F(JournalTest, TheJournalGoesAtTheEndOnlyWhenNothingIsUnsaved) {
  {
    Journal journal(console);
    journal.start();
  }
  EXPECT_FALSE(journal_exists()) << "nothing unsaved";
  {
    Journal journal(console);
    journal.start();
    store.watch(&journal);
    store.append_record(record(1));
    // The store belongs to the fixture and outlives this journal, so it is detached before the
    // journal is destroyed.
    store.watch(nullptr);
  }
  EXPECT_EQ(changes_on_disk(), std::vector{added(record(1))}) << "kept for the next start";
  {
    Journal other(console);  // never started: another copy's journal is not its own
  }
  EXPECT_TRUE(journal_exists());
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

TEST_F(JournalTest, AJournalThatCannotBeWrittenIsSaidOnceAndTheProgramGoesOn) {
  Journal journal(console);
  file_fault::inject({1, false});  // the disk is full from the first write on
  // The key is queued first because start() itself shows the message and waits for a key.
  terminal.type("x");
  journal.start();
  EXPECT_EQ(test::interior_row(shown(), 0, {9, 10, 60}),
            "Журнал несохраненных изменений не записывается:");
  EXPECT_EQ(test::interior_row(shown(), 1, {9, 10, 60}), "нет места на диске");
  EXPECT_EQ(console.windows.depth(), 1) << "the message window is gone";
  store.watch(&journal);
  store.append_record(record(1));
  EXPECT_EQ(terminal.keys_left(), 0u);
  // The append after the failed start must neither present anything nor wait for a key, and the
  // record must still reach the store.
  EXPECT_EQ(terminal.presents, 1) << "said once";
  EXPECT_EQ(test::records_of(store), std::vector{record(1)});
}

// ---- The journal found at start ----

TEST_F(JournalTest, WithoutAJournalThisRunsOneStarts) {
  Journal journal(console);
  // The test neither starts the journal nor sets the watch; take_over_journal does both, as the
  // record appended next shows by turning up on the disk.
  EXPECT_EQ(take_over_journal(console, store, journal), JournalStart::load);
  EXPECT_TRUE(journal_exists());
  store.append_record(record(1));
  EXPECT_EQ(changes_on_disk(), std::vector{added(record(1))}) << "the store is watched";
  EXPECT_EQ(terminal.presents, 0) << "nothing asked";
}

TEST_F(JournalTest, AJournalWithoutChangesOfAnEndedRunIsReplacedSilently) {
  // The process id belongs to an ended process, so there is no owner to warn of, and with no
  // changes there is nothing to offer.
  write_bytes(journal_name, journal_text(test::ended_process_id(), 1000, "", {}));
  Journal journal(console);
  EXPECT_EQ(take_over_journal(console, store, journal), JournalStart::load);
  EXPECT_EQ(read_journal(journal_name)->owner.pid, getpid());
  EXPECT_EQ(terminal.presents, 0);
}

struct Restore {
  const char* what;
  std::vector<std::string> lines;
  // True when avto.dat is rewritten after its identity went into the journal.
  bool change_base;
  std::vector<VehicleRecord> records;  // after the restore
  std::vector<std::string> report;     // interior rows 2 on
};

// First case: the base holds D, then T is added and D removed, leaving T with 2 of 2 applied.
// Second case: the file has grown to D, D; T is added, but record 9 is not there to remove, so the
// result is D, D, T with 1 of 2 applied and 1 left over.
TEST_F(JournalTest, TheChangesOfAnEndedRunAreRestoredOntoTheirBase) {
  const VehicleRecord on_disk = record(1, "D"), typed = record(2, "T");
  const Restore cases[] = {
      {"onto the base",
       {"+" + record_line(typed), "-" + record_line(on_disk)},
       false,
       {typed},
       {"  Восстановлено изменений: 2 из 2; они не записаны в базу.",
        "  Нажмите любую клавишу..."}},
      {"onto a changed base, one change left over",
       {"+" + record_line(typed), "-" + record_line(record(9))},
       true,
       {on_disk, on_disk, typed},
       {"  Восстановлено изменений: 1 из 2; они не записаны в базу.",
        "  Файл базы изменился после прошлой работы.", "  Не удалось применить изменений: 1",
        "  Нажмите любую клавишу..."}},
  };
  for (const Restore& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes("avto.dat", record_line(on_disk) + "\r\n");
    const std::string base = base_fields("avto.dat");
    if (c.change_base)
      write_bytes("avto.dat", record_line(on_disk) + "\r\n" + record_line(on_disk) + "\r\n");
    write_bytes(journal_name, journal_text(test::ended_process_id(), 1000, base, c.lines));
    RecordStore restored;
    StartScreen start(key::enter + "x");  // restore, then the key the report waits for
    test::ScriptedTerminal& keys = start.keys;
    Console& screen = start.screen;
    {
      // The inner block runs the journal's destructor before the last check, which needs to see
      // that the file outlives it.
      Journal journal(screen);
      EXPECT_EQ(take_over_journal(screen, restored, journal), JournalStart::restored);
      EXPECT_EQ(test::records_of(restored), c.records);
      for (std::size_t r = 0; r < c.report.size(); ++r)
        EXPECT_EQ(test::interior_row(keys.last_presented, 2 + static_cast<int>(r)), c.report[r]);
      EXPECT_EQ(keys.keys_left(), 0u);
      // Still unsaved: the journal now this run's, with what was applied.
      const std::optional<JournalContents> now = read_journal(journal_name);
      ASSERT_TRUE(now);
      EXPECT_EQ(now->owner.pid, getpid());
      // One record stands for the first case, where both changes were applied. In the second the
      // count is 1, because the change that could not be applied is not carried into the new
      // journal.
      EXPECT_EQ(now->changes.size(), c.records.size() == 1 ? 2u : 1u);
      EXPECT_TRUE(journal.has_unsaved_changes());
    }
    EXPECT_TRUE(journal_exists()) << "kept at the end: the changes are still unsaved";
  }
}

TEST_F(JournalTest, TheOfferNamesTheChangesAndCanBeDeclinedOrLeft) {
  const std::string left =
      journal_text(test::ended_process_id(), 1000, "", {"+" + record_line(record(1))});
  struct Case {
    const char* what;
    std::string keys;
    JournalStart start;
    bool journal_as_left;
  };
  const Case cases[] = {
      {"discard", key::down + key::enter, JournalStart::load, false},
      {"Esc", key::esc, JournalStart::quit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(journal_name, left);
    StartScreen start(c.keys);
    test::ScriptedTerminal& keys = start.keys;
    Console& screen = start.screen;
    RecordStore fresh;
    Journal journal(screen);
    // Discarding takes the second item and begins a journal of this run, so the bytes differ from
    // those left. Esc asks to quit and must leave the file byte for byte, so that the offer can be
    // made again.
    EXPECT_EQ(take_over_journal(screen, fresh, journal), c.start);
    const std::string title = test::row_utf8(keys.last_presented, 8);
    EXPECT_NE(title.find("Несохраненных изменений: 1, последнее "), std::string::npos) << title;
    EXPECT_NE(test::row_utf8(keys.last_presented, 9).find("Восстановить"), std::string::npos);
    EXPECT_EQ(test::records_of(fresh), std::vector<VehicleRecord>{});
    EXPECT_EQ(read_bytes(journal_name) == left, c.journal_as_left);
  }
}

TEST_F(JournalTest, ARunningOwnerIsAnotherCopyWarnedOf) {
  // This process plays the other copy: its own id and start time in the header make the owner a
  // process that is running.
  const ProcessIdentity me = ProcessIdentity::of_this_process();
  const std::string other =
      journal_text(getpid(), me.start_time, "", {"+" + record_line(record(1))});
  struct Case {
    const char* what;
    std::string keys;
    JournalStart start;
    std::string shown_last;  // on row 3 at the last key wait
  };
  const Case cases[] = {
      {"end here", key::enter, JournalStart::quit, "(процесс " + std::to_string(getpid()) + ")."},
      {"go on without a journal", key::down + key::enter + "x", JournalStart::load,
       "Журнал изменений этой копии не ведется."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(journal_name, other);
    StartScreen start(c.keys);
    test::ScriptedTerminal& keys = start.keys;
    Console& screen = start.screen;
    RecordStore fresh;
    {
      Journal journal(screen);
      EXPECT_EQ(take_over_journal(screen, fresh, journal), c.start);
      // This append, and the journal's destructor at the end of the block, would show up in the
      // file if the declined takeover had still attached the journal to the store or claimed the
      // file.
      fresh.append_record(record(7));
    }
    EXPECT_NE(test::row_utf8(keys.last_presented, 3).find(c.shown_last), std::string::npos)
        << test::row_utf8(keys.last_presented, 3);
    EXPECT_EQ(read_bytes(journal_name), other) << "the other copy's journal is left alone";
    EXPECT_EQ(keys.keys_left(), 0u);
  }
}

// The program ended between a save's file being put in place and the
// journal being told: the file holds the register, nothing is unsaved.
TEST_F(JournalTest, ASaveThatCompletedBeforeTheJournalWasToldLeavesNothingToRestore) {
  const VehicleRecord a = record(1, "A"), b = record(2, "B");
  const std::vector<VehicleRecord> saved = {a, b};
  // The mark holds the number of records saved and their fingerprint, here 2 for A and B. The
  // journal itself lists one change, B added to a base of A.
  const std::string mark = "=save(2," + std::to_string(fingerprint(saved)) + ")";
  struct Case {
    const char* what;
    std::string file;  // avto.dat when the program ended
    JournalStart start;
  };
  const Case cases[] = {
      {"the save's file in place", record_line(a) + "\r\n" + record_line(b) + "\r\n",
       JournalStart::load},
      {"the old file left by a failed save", record_line(a) + "\r\n", JournalStart::restored},
      {"a file of other records", record_line(b) + "\r\n", JournalStart::restored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("avto.dat");
    write_bytes("avto.dat", record_line(a) + "\r\n");
    const std::string base = base_fields("avto.dat");
    write_bytes(journal_name,
                journal_text(test::ended_process_id(), 1000, base, {"+" + record_line(b), mark}));
    // For the failed save the file must stay untouched, so that it still has the identity written
    // in the journal.
    if (c.file != record_line(a) + "\r\n") {
      fs::remove("avto.dat");  // a new file, as a save's rename makes it
      write_bytes("avto.dat", c.file);
    }
    StartScreen start(key::enter + "x");
    test::ScriptedTerminal& keys = start.keys;
    Console& screen = start.screen;
    RecordStore fresh;
    Journal journal(screen);
    EXPECT_EQ(take_over_journal(screen, fresh, journal), c.start);
    // The queued keys are left unread when the file already matches the mark; in the other two
    // cases the offer has to be shown.
    EXPECT_EQ(keys.presents == 0, c.start == JournalStart::load) << "asked only when unsaved";
  }
}

TEST_F(JournalTest, ASaveLeavesItsMarkUntilItCompletes) {
  Journal journal(console);
  journal.start();
  store.watch(&journal);
  store.append_record(record(1));
  journal.saving(store);
  const std::optional<JournalContents> contents = read_journal(journal_name);
  ASSERT_TRUE(contents && contents->last_save);
  // The mark's text has no count of changes; this is the number of change lines that stand before
  // it, here the one append.
  EXPECT_EQ(contents->last_save->changes, 1u);
  EXPECT_EQ(contents->last_save->records, 1u);
  EXPECT_EQ(contents->last_save->fingerprint, fingerprint(store.all_records()));
  EXPECT_EQ(contents->changes, std::vector{added(record(1))}) << "the mark is no change";
  EXPECT_TRUE(journal.has_unsaved_changes());
}

// The id matches a running process but the start time of 1000 does not, so the journal counts as
// an ended run's and its change is offered for restoring.
TEST_F(JournalTest, AProcessIdGivenToALaterProcessIsNoOwner) {
  // This process has the id, but started long after the journal.
  write_bytes(journal_name, journal_text(getpid(), 1000, "", {"+" + record_line(record(1))}));
  terminal.type(key::enter).type("x");
  Journal journal(console);
  EXPECT_EQ(take_over_journal(console, store, journal), JournalStart::restored);
  EXPECT_EQ(test::records_of(store), std::vector{record(1)});
}

}  // namespace
}  // namespace avto
