/*
 * Drives a journal of unsaved changes from its start to its end and checks the file it leaves, the
 * register it gives back and what the operator sees. The first tests hook a journal to a record
 * store, change the store and read the file back while the journal is still open. The later ones
 * write a journal by hand, as another run would leave it, and let open_register choose between
 * loading, restoring and quitting. Keys are queued before the call that waits for them, so the
 * count left over tells whether a question or message came up.
 */
#include "storage/journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "database/register_start.h"
#include "database/storage_messages.h"
#include "files/file_lock.h"
#include "records/fingerprint.h"
#include "records/record_syntax.h"
#include "storage/file_storage.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "support/journal_printer.h"
#include "support/processes.h"
#include "support/records.h"
#include "support/screen_rows.h"
#include "support/scripted_terminal.h"
#include "system/cp866.h"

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
  // Leaves one window open, which is why tests expect a window depth of 1 once a message has been
  // closed.
  JournalTest() { console.windows.open_window({1, 7, 23, " main ", 0, 0, 25, 80}); }
  // Injected faults are not part of the fixture object, so they are cleared here even when a
  // failed ASSERT leaves a test early; otherwise the next test would start with them.
  ~JournalTest() override { file_fault::clear(); }

  // Reads the file afresh at each call. A journal that is absent or unreadable gives the same
  // empty list as one without changes, so a test that must tell these apart also asks
  // journal_exists.
  std::vector<JournalChange> changes_on_disk() const {
    const std::optional<JournalContents> contents = read_journal(journal_name);
    return contents ? contents->changes : std::vector<JournalChange>{};
  }
  bool journal_exists() const { return fs::exists(journal_name); }
  const Screen& shown() const { return terminal.last_presented; }

  // The order of these members matters: the directory must exist before it is entered, and the
  // terminal before the console that refers to it. Destruction runs backwards, so the directory is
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
  // The keys go in before anything runs, because the code under test waits for them inside the
  // call. The terminal is declared ahead of the console, which keeps a reference to it.
  explicit StartScreen(const std::string& typed) {
    keys.type(typed);
    screen.windows.open_window({1, 7, 23, " main ", 0, 0, 25, 80});
  }
  test::ScriptedTerminal keys;
  Console screen{keys};
};

// The journal and the storage of the program, their messages on the console
// given, as the program's are.
struct ShownJournal : private StorageMessages, public Journal {
  // Bases are built in the order they are listed, so the messages exist before the journal is
  // handed a reference to them, and they outlive it on the way down. Swapping the two bases would
  // break both.
  explicit ShownJournal(Console& console)
      : StorageMessages(console), Journal(static_cast<StorageMessages&>(*this)) {}
};
struct ShownStorage : private StorageMessages, public FileStorage {
  // Relies on the same order of bases as ShownJournal: messages first, then the storage that
  // refers to them.
  explicit ShownStorage(Console& console)
      : StorageMessages(console), FileStorage(static_cast<StorageMessages&>(*this)) {}
};

JournalChange added(VehicleRecord r) {
  return {JournalChange::Kind::appended, std::move(r)};
}
JournalChange removed(VehicleRecord r) {
  return {JournalChange::Kind::removed, std::move(r)};
}
// The record taken out comes first and its replacement second; swapped, the change would look for
// the new record and put the old one back.
JournalChange corrected(VehicleRecord old, VehicleRecord now) {
  return {JournalChange::Kind::corrected, std::move(old), std::move(now)};
}

// The register that the journal on the disk gives on top of `base`.
std::vector<VehicleRecord> replayed_onto(RecordStore base) {
  // Changes are applied in the order of the file, since a removal may concern a record that an
  // earlier line added. Without a journal the base comes back as it was. The base is taken by
  // value, so the caller's register is not touched.
  if (const std::optional<JournalContents> contents = read_journal(journal_name))
    for (const JournalChange& c : contents->changes) apply(base, c);
  return test::records_of(base);
}

// A journal as an earlier run left it.
std::string journal_text(long pid, std::int64_t start, const std::string& base_fields,
                         const std::vector<std::string>& lines) {
  // With pid 4321, start 1000 and no base this makes journal(4321,"host","someone",1000), where
  // host is this machine's own name. The base fields are pasted in raw, so they must be empty or
  // begin with a comma. Each given line gets a CR LF, even one meant to be broken.
  std::string header = "journal(" + std::to_string(pid) + ",";
  append_quoted(header, ProcessIdentity::of_this_process().host);
  header += ",\"someone\"," + std::to_string(start) + base_fields + ")\r\n";
  for (const std::string& line : lines) header += line + "\r\n";
  return header;
}

// Gives the four fields that tie a journal to a base: path, size, modification time and inode,
// with the leading comma that journal_text needs. They describe the file at the moment of the
// call, so a test that wants a changed base must call this before changing it.
std::string base_fields(const std::string& name) {
  const FileIdentity id = FileIdentity::of(name);
  std::string fields = ",";
  append_quoted(fields, id.path);
  return fields + "," + std::to_string(id.size) + "," + std::to_string(id.mtime_ns) + "," +
         std::to_string(id.inode);
}

// Makes six changes and expects six lines in the same order. Equal records are journalled one by
// one, so the two twins give two lines, and the replacement gives one corrected entry, not a
// removal and an addition.
TEST_F(JournalTest, EveryChangeIsOnTheDiskAsItCompletes) {
  ShownJournal journal(console);
  journal.start();
  store.watch(&journal);
  const VehicleRecord a = record(1, "A"), b = record(2, "B"), twin = record(3, "T");

  store.append_record(a);
  // Read while the journal is still open: the line must have reached the file by the time
  // append_record returns, not when the journal closes.
  EXPECT_EQ(changes_on_disk(), std::vector{added(a)});
  store.append_record(twin);
  store.append_record(twin);
  store.append_record(b);
  // A correction: the old record out, the corrected one in at the end.
  VehicleRecord a2 = a;
  a2.make = "A2";
  store.replace_record(a, a2);
  store.remove_record(twin);  // either of two equal records: the same register

  const std::vector<JournalChange> expected = {added(a), added(twin),      added(twin),
                                               added(b), corrected(a, a2), removed(twin)};
  EXPECT_EQ(changes_on_disk(), expected);
  EXPECT_TRUE(journal.has_unsaved_changes());

  // Replayed onto an empty register, the changes give this one exactly.
  EXPECT_EQ(replayed_onto({}), test::records_of(store));
}

// Each line as one write: the half that a crash, or a disk that filled up,
// leaves of the write is no line at all.
TEST_F(JournalTest, ACorrectionIsOneLineThatIsOnTheDiskWholeOrNotAtAll) {
  // The base is Old, K. Replacing Old takes it out and puts New at the end, so a correction that
  // was written recovers as K, New and one that was lost as Old, K. A half-made one would show as
  // K alone.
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
    // The case before may have left a journal with a change in it, which must not be taken for the
    // result of this one.
    fs::remove(journal_name);
    RecordStore register_now = test::copy_of(base);
    ShownJournal journal(console);
    journal.start();
    register_now.watch(&journal);
    // Injected after start, so the header's write is already done and the count begins with the
    // correction's own write.
    file_fault::inject({c.cut_write, false});
    terminal.type("x");  // for the message, if any, that the journal is not written
    register_now.replace_record(old, now);
    file_fault::clear();
    // Unhooked while both are alive; the journal is declared after the register and so goes first
    // at the end of the round.
    register_now.watch(nullptr);
    const std::vector<JournalChange> changes = changes_on_disk();
    EXPECT_TRUE(changes.empty() || changes == std::vector{corrected(old, now)});
    EXPECT_EQ(replayed_onto(test::copy_of(base)), c.recovered);
    // The queued x is the probe: a lost line brings up a message that takes the key and leaves 0,
    // while a written line leaves it in place.
    EXPECT_EQ(terminal.keys_left(), changes.empty() ? 0u : 1u) << "said when not written";
    // Takes the unused key out, or the next case would start with it and count one key too many.
    if (!changes.empty()) terminal.next_key();
  }
}

TEST_F(JournalTest, EveryLineEndsInCrLf) {
  ShownJournal journal(console);
  journal.start();
  store.watch(&journal);
  store.append_record(record(1, "A"));
  store.replace_record(record(1, "A"), record(1, "B"));
  // Adds the save mark, the fourth line after the header, the addition and the correction.
  journal.saving(store);
  const auto lines_end_in_cr_lf = [](const std::string& bytes) {
    // Looks at the byte before each LF, and an LF at offset 0 has none. The final test also turns
    // down an empty file and a last line without its ending.
    for (std::size_t lf = bytes.find('\n'); lf != std::string::npos; lf = bytes.find('\n', lf + 1))
      if (lf == 0 || bytes[lf - 1] != '\r') return false;
    return bytes.ends_with("\r\n");
  };
  const std::string appended = read_bytes(journal_name);
  EXPECT_EQ(std::ranges::count(appended, '\n'), 4) << appended;
  EXPECT_TRUE(lines_end_in_cr_lf(appended)) << appended;

  store.watch(nullptr);
  ShownJournal restored(console);
  // Starts a journal with changes already in hand and no base. It holds the header and the two
  // changes, hence 3 lines: the save mark is not among the changes read back and is not carried
  // over.
  restored.start(std::nullopt, read_journal(journal_name)->changes);  // written whole
  const std::string whole = read_bytes(journal_name);
  EXPECT_EQ(std::ranges::count(whole, '\n'), 3) << whole;
  EXPECT_TRUE(lines_end_in_cr_lf(whole)) << whole;
}

// The version before wrote its changes with a bare LF and a correction as
// two changes; such a journal is still offered and restored.
TEST_F(JournalTest, AJournalOfTheVersionBeforeIsStillRead) {
  const VehicleRecord a = record(1, "A"), a2 = record(1, "A2");
  // Only the header comes from journal_text with its CR LF; the three changes are added with a
  // bare LF, so the reader meets both endings in one file.
  std::string left = journal_text(test::ended_process_id(), 1000, "", {});
  for (const std::string& line :
       {"+" + record_line(a), "-" + record_line(a), "+" + record_line(a2)})
    left += line + "\n";
  write_bytes(journal_name, left);
  // The removal and the addition that once stood for a correction stay two changes and are not
  // joined into one.
  EXPECT_EQ(changes_on_disk(), (std::vector{added(a), removed(a), added(a2)}));
  // Enter takes the bar's first choice, which is to restore, and x answers the report that
  // follows.
  terminal.type(key::enter).type("x");
  ShownStorage storage(console);
  EXPECT_EQ(open_register(console, store, storage), RegisterStart::restored);
  EXPECT_EQ(test::records_of(store), std::vector{a2});
}

TEST_F(JournalTest, TheFirstLineNamesTheOwnerAndTheBase) {
  write_bytes("avto.dat", "");
  ShownJournal journal(console);
  journal.start();
  std::optional<JournalContents> contents = read_journal(journal_name);
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->owner.pid, getpid());
  EXPECT_EQ(contents->owner.host, ProcessIdentity::of_this_process().host);
  // A started journal has an owner at once, but no base until a load or save tells it of one
  // through rebase.
  EXPECT_FALSE(contents->base) << "nothing loaded yet";

  journal.rebase(FileIdentity::of("avto.dat"));
  contents = read_journal(journal_name);
  ASSERT_TRUE(contents && contents->base);
  // The identity was taken from a relative name, yet the path kept is absolute, so it still finds
  // the base from another directory.
  EXPECT_EQ(contents->base->path, (dir.path() / "avto.dat").string());
  EXPECT_TRUE(contents->base->unchanged_since(FileIdentity::of("avto.dat")));
}

// Rebasing empties the list of changes, since a file just loaded or saved holds the same register.
// The new base must be named in the same step, or a later restore would have nothing to build on.
TEST_F(JournalTest, ALoadOrSaveStartsItAfresh) {
  ShownJournal journal(console);
  journal.start();
  store.watch(&journal);
  store.append_record(record(1));
  write_bytes("saved.dat", "x");
  journal.rebase(FileIdentity::of("saved.dat"));
  EXPECT_EQ(changes_on_disk(), std::vector<JournalChange>{});
  EXPECT_FALSE(journal.has_unsaved_changes());
  EXPECT_EQ(read_journal(journal_name)->base->path, (dir.path() / "saved.dat").string());
}

TEST_F(JournalTest, TheJournalGoesAtTheEndOnlyWhenNothingIsUnsaved) {
  {
    // The end of each block is the step under test: the journal's destructor decides whether its
    // file goes or stays.
    ShownJournal journal(console);
    journal.start();
  }
  EXPECT_FALSE(journal_exists()) << "nothing unsaved";
  {
    ShownJournal journal(console);
    journal.start();
    store.watch(&journal);
    store.append_record(record(1));
    // The store outlives this block, so it lets go of the journal before the journal is destroyed.
    store.watch(nullptr);
  }
  EXPECT_EQ(changes_on_disk(), std::vector{added(record(1))}) << "kept for the next start";
  {
    ShownJournal other(console);  // never started: another copy's journal is not its own
  }
  EXPECT_TRUE(journal_exists());
}

TEST_F(JournalTest, ALastLineCutShortByACrashIsLeftOut) {
  // The broken line still gets its CR LF here, so it has to be dropped because the record in it is
  // incomplete, not because the line has no end. The whole line before it is kept.
  write_bytes(journal_name, journal_text(test::ended_process_id(), 1000, "",
                                         {"+" + record_line(record(1)), "+avto(2,\"cut"}));
  const std::optional<JournalContents> contents = read_journal(journal_name);
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->changes, std::vector{added(record(1))});
}

TEST_F(JournalTest, AJournalThatCannotBeWrittenIsSaidOnceAndTheProgramGoesOn) {
  ShownJournal journal(console);
  file_fault::inject({1, false});  // the disk is full from the first write on
  // A single key for a single message. Were the append below to report the failure again, the
  // count of presented screens would rise above 1.
  terminal.type("x");
  journal.start();
  EXPECT_EQ(test::interior_row(shown(), 0, {9, 10, 60}),
            "Журнал несохраненных изменений не записывается:");
  EXPECT_EQ(test::interior_row(shown(), 1, {9, 10, 60}), "нет места на диске");
  EXPECT_EQ(console.windows.depth(), 1) << "the message window is gone";
  // The store is hooked to a journal that could not be written; the change must still reach the
  // register, with no second message.
  store.watch(&journal);
  store.append_record(record(1));
  EXPECT_EQ(terminal.keys_left(), 0u);
  EXPECT_EQ(terminal.presents, 1) << "said once";
  EXPECT_EQ(test::records_of(store), std::vector{record(1)});
}

// ---- The journal found at start ----

TEST_F(JournalTest, WithoutAJournalThisRunsOneStarts) {
  ShownStorage storage(console);
  EXPECT_EQ(open_register(console, store, storage), RegisterStart::load);
  EXPECT_TRUE(journal_exists());
  // Appended to the store directly, so the line appears in the journal only if open_register has
  // hooked the two together.
  store.append_record(record(1));
  EXPECT_EQ(changes_on_disk(), std::vector{added(record(1))}) << "the store is watched";
  EXPECT_EQ(terminal.presents, 0) << "nothing asked";
}

TEST_F(JournalTest, AJournalWithoutChangesOfAnEndedRunIsReplacedSilently) {
  write_bytes(journal_name, journal_text(test::ended_process_id(), 1000, "", {}));
  ShownStorage storage(console);
  EXPECT_EQ(open_register(console, store, storage), RegisterStart::load);
  // The pid shows whose file it is now: the header of the ended run has given way to one of this
  // process.
  EXPECT_EQ(read_journal(journal_name)->owner.pid, getpid());
  EXPECT_EQ(terminal.presents, 0);
}

struct Restore {
  const char* what;
  std::vector<std::string> lines;
  bool change_base;
  std::vector<VehicleRecord> records;  // after the restore
  std::size_t applied;                 // the changes kept in this run's journal
  std::vector<std::string> report;     // interior rows 2 on
};

TEST_F(JournalTest, TheChangesOfAnEndedRunAreRestoredOntoTheirBase) {
  const VehicleRecord on_disk = record(1, "D"), typed = record(2, "T");
  // A change that finds no record to act on is counted and skipped while the others go on. In the
  // last case the base holds D twice: adding T works, removing record 9 does not, so the register
  // is D, D, T with 1 of 2 applied.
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
    // Taken before the file may be rewritten below; taken after, the changed base would look
    // unchanged.
    const std::string base = base_fields("avto.dat");
    if (c.change_base)
      write_bytes("avto.dat", record_line(on_disk) + "\r\n" + record_line(on_disk) + "\r\n");
    write_bytes(journal_name, journal_text(test::ended_process_id(), 1000, base, c.lines));
    RecordStore restored;
    StartScreen start(key::enter + "x");  // restore, then the key the report waits for
    test::ScriptedTerminal& keys = start.keys;
    Console& screen = start.screen;
    {
      // The storage has a block of its own because its end matters: what is left on the disk is
      // checked after it.
      ShownStorage storage(screen);
      EXPECT_EQ(open_register(screen, restored, storage), RegisterStart::restored);
      EXPECT_EQ(test::records_of(restored), c.records);
      for (std::size_t r = 0; r < c.report.size(); ++r)
        EXPECT_EQ(test::interior_row(keys.last_presented, 2 + static_cast<int>(r)), c.report[r]);
      EXPECT_EQ(keys.keys_left(), 0u);
      // Unsaved: the journal now this run's, with what was applied.
      const std::optional<JournalContents> now = read_journal(journal_name);
      ASSERT_TRUE(now);
      EXPECT_EQ(now->owner.pid, getpid());
      // Only what was applied is carried into the new journal. A change that failed is reported
      // once and does not come up again at the next start.
      EXPECT_EQ(now->changes.size(), c.applied);
      EXPECT_EQ(storage.journal().has_unsaved_changes(), c.applied > 0);
    }
    // The third case applied nothing, so its run has nothing unsaved and takes its journal away.
    EXPECT_EQ(journal_exists(), c.applied > 0) << "kept at the end while changes are unsaved";
  }
}

TEST_F(JournalTest, TheOfferNamesTheChangesAndCanBeDeclinedOrLeft) {
  const std::string left =
      journal_text(test::ended_process_id(), 1000, "", {"+" + record_line(record(1))});
  struct Case {
    const char* what;
    std::string keys;
    RegisterStart start;
    bool journal_as_left;
  };
  // Discarding goes on with a normal load and a new journal. Esc ends the program and must leave
  // the file byte for byte, so that the offer comes again at the next start.
  const Case cases[] = {
      {"discard", key::down + key::enter, RegisterStart::load, false},
      {"Esc", key::esc, RegisterStart::quit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(journal_name, left);
    StartScreen start(c.keys);
    test::ScriptedTerminal& keys = start.keys;
    Console& screen = start.screen;
    RecordStore fresh;
    ShownStorage storage(screen);
    EXPECT_EQ(open_register(screen, fresh, storage), c.start);
    const std::string title = test::row_utf8(keys.last_presented, 8);
    // The text after this prefix is left out of the comparison; the count of 1 is the single line
    // in the journal.
    EXPECT_NE(title.find("Несохраненных изменений: 1, последнее "), std::string::npos) << title;
    EXPECT_NE(test::row_utf8(keys.last_presented, 9).find("Восстановить"), std::string::npos);
    EXPECT_EQ(test::records_of(fresh), std::vector<VehicleRecord>{});
    EXPECT_EQ(read_bytes(journal_name) == left, c.journal_as_left);
  }
}

// The lock of a running copy: held through another open file, as another
// process would hold it.
TEST_F(JournalTest, ACopyHoldingTheLockIsAnotherCopyWarnedOf) {
  const std::string other = journal_text(4321, 1000, "", {"+" + record_line(record(1))});
  const FileLock others_lock(journal_lock_name);
  // The cases below mean nothing without this lock, so the test stops here if it was not obtained.
  ASSERT_EQ(others_lock.state(), FileLock::State::held);
  struct Case {
    const char* what;
    bool journal_written;  // else it holds the lock and has written no journal yet
    std::string keys;
    RegisterStart start;
    std::string shown_last;  // on row 3 at the last key wait
  };
  // The process number comes from the journal's header, so with a lock but no journal yet the
  // message can only speak of another copy. The second case has one more key, for the notice that
  // this copy keeps no journal.
  const Case cases[] = {
      {"end here", true, key::enter, RegisterStart::quit, "программы (процесс 4321)."},
      {"go on without a journal", true, key::down + key::enter + "x", RegisterStart::load,
       "Журнал изменений этой копии не ведется."},
      {"no journal yet", false, key::enter, RegisterStart::quit, "другая копия программы."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(journal_name);
    if (c.journal_written) write_bytes(journal_name, other);
    StartScreen start(c.keys);
    test::ScriptedTerminal& keys = start.keys;
    Console& screen = start.screen;
    RecordStore fresh;
    {
      ShownStorage storage(screen);
      EXPECT_EQ(open_register(screen, fresh, storage), c.start);
      // Even after the answer to go on, this change must not land in the other copy's journal, nor
      // create one where there was none.
      fresh.append_record(record(7));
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
TEST_F(JournalTest, AJournalWhoseLockIsFreeBelongsToNoRunningCopy) {
  const ProcessIdentity me = ProcessIdentity::of_this_process();
  for (const bool lock_file_left : {false, true}) {
    SCOPED_TRACE(lock_file_left ? "the lock file left by a killed copy" : "no lock file");
    // The header carries this process's own id and start time, so a check of the owner alone would
    // find it running. Only the free lock shows that the journal has been left behind.
    write_bytes(journal_name,
                journal_text(getpid(), me.start_time, "", {"+" + record_line(record(1))}));
    if (lock_file_left) write_bytes(journal_lock_name, "");
    StartScreen start(key::enter + "x");
    RecordStore restored;
    ShownStorage storage(start.screen);
    EXPECT_EQ(open_register(start.screen, restored, storage), RegisterStart::restored);
    EXPECT_EQ(test::records_of(restored), std::vector{record(1)});
    // A second lock object in the same process is refused as well, so this tells that the storage
    // holds the lock.
    EXPECT_EQ(FileLock(journal_lock_name).state(), FileLock::State::held_by_other)
        << "held by this run now";
  }
}

// The journal's file is replaced by rename on every load and save; the lock
// beside it is not, and goes only with the run.
TEST_F(JournalTest, TheLockIsHeldForTheWholeRun) {
  {
    ShownStorage storage(console);
    EXPECT_EQ(open_register(console, store, storage), RegisterStart::load);
    write_bytes("avto.dat", "");
    // Two rebases, as a load and then a save would make them, with a change between; the lock is
    // tried only after both.
    storage.journal().rebase(FileIdentity::of("avto.dat"));
    store.append_record(record(1));
    storage.journal().rebase(FileIdentity::of("avto.dat"));
    EXPECT_EQ(FileLock(journal_lock_name).state(), FileLock::State::held_by_other);
    ShownJournal second(console);
    // Another journal in the same directory is refused while the first run lives, and its own end
    // must not take away the lock file.
    EXPECT_FALSE(second.lock());
    store.watch(nullptr);
  }
  EXPECT_FALSE(fs::exists(journal_lock_name)) << "removed as the run ends";
  EXPECT_EQ(FileLock(journal_lock_name).state(), FileLock::State::held);
}

// The program ended between a save's file being put in place and the
// journal being told: the file holds the register, nothing is unsaved.
TEST_F(JournalTest, ASaveThatCompletedBeforeTheJournalWasToldLeavesNothingToRestore) {
  const VehicleRecord a = record(1, "A"), b = record(2, "B");
  const std::vector<VehicleRecord> saved = {a, b};
  // The mark gives the number of records the save was to write and their fingerprint. Here that is
  // 2 records, A and B.
  const std::string mark = "=save(2," + std::to_string(fingerprint(saved)) + ")";
  struct Case {
    const char* what;
    std::string file;  // avto.dat when the program ended
    RegisterStart start;
  };
  // The journal says base A plus B. Only a file of A, B matches the mark, so nothing is offered
  // there. A file of A alone is the untouched base, and B alone has one record where the mark says
  // 2, so both are restored.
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
    const std::string base = base_fields("avto.dat");
    write_bytes(journal_name,
                journal_text(test::ended_process_id(), 1000, base, {"+" + record_line(b), mark}));
    // Skipped when the old file is to stay: rewriting it would change its identity and make an
    // untouched base look changed.
    if (c.file != record_line(a) + "\r\n") {
      fs::remove("avto.dat");  // a new file, as a save's rename makes it
      write_bytes("avto.dat", c.file);
    }
    StartScreen start(key::enter + "x");
    test::ScriptedTerminal& keys = start.keys;
    Console& screen = start.screen;
    RecordStore fresh;
    ShownStorage storage(screen);
    EXPECT_EQ(open_register(screen, fresh, storage), c.start);
    EXPECT_EQ(keys.presents == 0, c.start == RegisterStart::load) << "asked only when unsaved";
  }
}

TEST_F(JournalTest, ASaveLeavesItsMarkUntilItCompletes) {
  ShownJournal journal(console);
  journal.start();
  store.watch(&journal);
  store.append_record(record(1));
  journal.saving(store);
  const std::optional<JournalContents> contents = read_journal(journal_name);
  ASSERT_TRUE(contents && contents->last_save);
  // The mark records how many changes precede it and what the save was to write, which is what
  // lets a later start compare it with the file on the disk.
  EXPECT_EQ(contents->last_save->changes, 1u);
  EXPECT_EQ(contents->last_save->records, 1u);
  EXPECT_EQ(contents->last_save->fingerprint, fingerprint(store.all_records()));
  EXPECT_EQ(contents->changes, std::vector{added(record(1))}) << "the mark is no change";
  // Announcing a save does not settle the changes; has_unsaved_changes stays true until a rebase
  // reports the save done.
  EXPECT_TRUE(journal.has_unsaved_changes());
}

}  // namespace
}  // namespace avto
