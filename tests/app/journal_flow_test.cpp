// The journal as the operator meets it: the real commands write it, every
// way of ending keeps it exactly when something is unsaved, and the next
// start restores it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "storage/database_file.h"
#include "support/files.h"
#include "support/journal_printer.h"
#include "support/menu_keys.h"
#include "support/processes.h"
#include "support/records.h"
#include "support/scripted_console.h"
#include "support/scripted_terminal.h"

namespace avto {
namespace {

namespace fs = std::filesystem;
using test::FieldItem;
using test::FileItem;
using test::MainItem;
using test::pick;
using test::value;
using Start = test::ScriptedConsole::Start;
namespace key = test::key;

// One run of the program over the keys given, in the working directory;
// its exit status and the register as it ended.
struct Ending {
  int status = -1;
  std::vector<VehicleRecord> records;
};

Ending run_program_on(test::ScriptedConsole& run) {
  RecordStore store;
  Ending ending;
  try {
    run_program(run.console, store);
  } catch (const ProgramEnded& end) {
    ending.status = end.status;
  }
  ending.records = test::records_of(store);
  return ending;
}

Ending run_program_with(const std::string& keys) {
  test::ScriptedConsole run(Start::blank);
  run.terminal.type(keys);
  return run_program_on(run);
}

// The keys of the new-record command for a record made by test::record().
std::string enter_record(const std::string& make) {
  return pick(MainItem::new_record) + make + "\r1985\r100\r200\rP\rS\rF\rO\rD\r";
}

// The runs here share this test's process; a journal that a run left
// behind is made one of a process that has ended, as it would be.
void end_its_process() {
  test::hand_journal_to_ended_process(journal_name);
}

const std::string start = " ";  // the start-up message
const std::string quit = key::esc;
std::string save_to_avto_dat() {
  return pick(MainItem::save) + pick(FileItem::avto_dat);
}

class JournalFlow : public ::testing::Test {
 protected:
  bool journal_exists() const { return fs::exists(journal_name); }

  test::TempDir dir{"journal_flow"};
  test::InDirectory in_dir{dir.path()};
};

// Entry, correction of a record entered in the same run, deletion: each is
// in the journal, and the next start brings the register back exactly.
TEST_F(JournalFlow, TheChangesOfTheCommandsAreRestoredAtTheNextStart) {
  const std::string correct_first = pick(MainItem::correction) + pick(FieldItem::number) +
                                    pick(value(1)) + "\x19" + "A2\r" +
                                    test::repeated("\r", 8);  // Ctrl-Y, new make
  // By number: 2 comes first now.
  const std::string delete_second =
      pick(MainItem::deletion) + pick(FieldItem::number) + pick(value(1));
  const Ending first = run_program_with(start + enter_record("A") + enter_record("B") +
                                        correct_first + delete_second + quit);
  ASSERT_EQ(first.status, 0);
  const std::vector<VehicleRecord> expected = {test::record(1, "A2")};
  ASSERT_EQ(first.records, expected);

  const std::optional<JournalContents> left = read_journal(journal_name);
  ASSERT_TRUE(left);
  using Kind = JournalChange::Kind;
  const std::vector<JournalChange> changes = {
      {Kind::appended, test::record(1, "A")},
      {Kind::appended, test::record(2, "B")},
      {Kind::corrected, test::record(1, "A"), test::record(1, "A2")},  // one change
      {Kind::removed, test::record(2, "B")},
  };
  EXPECT_EQ(left->changes, changes);

  end_its_process();
  const Ending second = run_program_with(key::enter + "x" + quit);  // restore, the report, Esc
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.records, expected);
  EXPECT_TRUE(journal_exists()) << "still unsaved";

  end_its_process();
  // Saved: nothing is unsaved, and the journal goes at the end.
  const Ending third = run_program_with(key::enter + "x" + save_to_avto_dat() + quit);
  EXPECT_EQ(third.records, expected);
  EXPECT_FALSE(journal_exists());
  EXPECT_EQ(run_program_with(start + quit).records, expected) << "avto.dat holds it";
}

TEST_F(JournalFlow, EveryWayOfEndingKeepsTheJournalExactlyWhenSomethingIsUnsaved) {
  struct Case {
    const char* what;
    std::string keys;
    bool kept;
  };
  const Case cases[] = {
      {"Esc in the main menu, nothing changed", start + quit, false},
      {"Esc in the main menu after an entry", start + enter_record("A") + quit, true},
      {"a give-up at a prompt, nothing changed",
       start + pick(MainItem::new_record) + "A\r" + key::esc, false},
      {"a give-up at a prompt after an entry",
       start + enter_record("A") + pick(MainItem::new_record) + key::esc, true},
      {"a number typed wrongly after an entry",
       start + enter_record("A") + pick(MainItem::new_record) + "A\rx\r", true},
      {"Ctrl-Z at a menu after an entry", start + enter_record("A") + key::ctrl_z, true},
      {"the end of the keys after an entry", start + enter_record("A"), true},
      {"the quit item after an entry and a save",
       start + enter_record("A") + save_to_avto_dat() + pick(MainItem::quit), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(journal_name);
    fs::remove("avto.dat");
    EXPECT_EQ(run_program_with(c.keys).status, 0);
    EXPECT_EQ(journal_exists(), c.kept);
  }
}

// The restored changes were made to the journal's base: another program
// writing it after the restore makes a save over it ask first, as after a
// load.
TEST_F(JournalFlow, ASaveOverTheRestoredBaseWrittenMeanwhileAsksFirst) {
  test::write_bytes("avto.dat", "");
  ASSERT_EQ(run_program_with(start + enter_record("A") + quit).status, 0);
  end_its_process();

  RecordStore theirs;
  theirs.append_record(test::record(7, "Theirs"));
  // Restore, the report; then avto.dat is written anew, by another program
  // once the first two keys have been read; save to it, the bar on not
  // writing, Esc.
  test::ScriptedConsole run(Start::blank);
  run.terminal.before_key = [&, read = 0]() mutable {
    if (read++ == 2) save_records(theirs, "avto.dat");
  };
  run.terminal.type(key::enter + "x" + save_to_avto_dat() + key::enter + quit);
  EXPECT_EQ(run_program_on(run).records, std::vector{test::record(1, "A")});
  RecordStore on_disk;
  load_records(on_disk, "avto.dat");
  EXPECT_EQ(test::records_of(on_disk), std::vector{test::record(7, "Theirs")});
  EXPECT_TRUE(journal_exists()) << "still unsaved";
}

}  // namespace
}  // namespace avto
