// A save in place (the database file has a second link) killed at each of
// its steps, and the start after it: whatever the moment, the start ends
// with the old register or the new one, the entered record in it once, and
// both links whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "storage/database_file.h"
#include "storage/journal.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "support/menu_keys.h"
#include "support/records.h"
#include "support/scripted_console.h"

namespace avto {
namespace {

namespace fs = std::filesystem;
using file_fault::Call;
using test::FileItem;
using test::MainItem;
using test::pick;
using Start = test::ScriptedConsole::Start;

int run_on(test::ScriptedConsole& run, RecordStore& store) {
  try {
    run_program(run.console, store);
  } catch (const ProgramEnded& end) {
    return end.status;
  }
  return -1;
}

const std::vector<VehicleRecord> old_records = {test::record(1, "A"), test::record(2, "B")};

// A run that starts, enters a record and saves to avto.dat, killed in the
// save as `kill` aims; false when the kill did not come.
bool run_killed_in_its_save(const file_fault::Kill& kill) {
  const pid_t child = fork();
  if (child == 0) {
    test::ScriptedConsole run(Start::blank);
    // The start-up message, an entry, the save to avto.dat; the kill aimed
    // once the last key, the one that starts the save, is taken.
    run.terminal.type(" " + pick(MainItem::new_record) + "New\r1985\r100\r200\rP\rS\rF\rO\rD\r" +
                      pick(MainItem::save) + pick(FileItem::avto_dat));
    run.terminal.before_key = [&] {
      if (run.terminal.keys_left() == 1) file_fault::kill_at(kill);
    };
    RecordStore store;
    run_on(run, store);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::vector<std::string> leftovers() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator("."))
    if (const std::string name = e.path().filename().string();
        name.starts_with(".avto.") && name != journal_name)
      names.push_back(name);
  return names;
}

ino_t inode_of(const char* name) {
  struct stat st {};
  stat(name, &st);
  return st.st_ino;
}

class KilledSave : public ::testing::Test {
 protected:
  ~KilledSave() override { file_fault::clear(); }

  test::TempDir dir{"killed_save"};
  test::InDirectory in_dir{dir.path()};
};

TEST_F(KilledSave, TheNextStartHasTheOldOrTheNewRegisterAndTheEntryOnce) {
  const std::string avto_dat = "avto.dat";
  const struct {
    const char* what;
    file_fault::Kill kill;
    bool saved;     // the start finds the new register saved, else the old one and the journal
    bool put_back;  // after putting the new one back from its complete copy
  } steps[] = {
      {"the new file created", {Call::create, ""}, false, false},
      {"its first write half made", {Call::write, "", 1, true}, false, false},
      {"its text written, not marked complete", {Call::write, "", 1}, false, false},
      {"avto.dat truncated", {Call::truncate, avto_dat}, true, true},
      {"the copy over avto.dat half made", {Call::write, avto_dat, 1, true}, true, true},
      {"the copy made, not flushed", {Call::write, avto_dat, 1}, true, false},
      {"the copy flushed", {Call::flush, avto_dat}, true, false},
  };
  std::vector<VehicleRecord> expected = old_records;
  expected.push_back(test::record(3, "New"));
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    for (const char* name : {"avto.dat", "link.dat", journal_name}) fs::remove(name);
    RecordStore old;
    for (const VehicleRecord& r : old_records) old.append_record(r);
    save_records(old, "avto.dat");
    fs::create_hard_link("avto.dat", "link.dat");
    const ino_t inode = inode_of("avto.dat");
    ASSERT_TRUE(run_killed_in_its_save(step.kill));

    // The put-back, then either the start-up load or the journal's offer
    // (restored, then its report), and Esc in the main menu.
    test::ScriptedConsole run(Start::blank);
    run.terminal.type(std::string(step.put_back ? " " : "") + (step.saved ? " " : "\r ") +
                      test::key::esc);
    RecordStore store;
    EXPECT_EQ(run_on(run, store), 0);
    EXPECT_EQ(test::records_of(store), expected);
    EXPECT_EQ(run.terminal.has_shown(test::cp("Запись файла avto.dat была прервана.")),
              step.put_back);
    EXPECT_EQ(run.terminal.has_shown(test::cp("Несохраненных изменений: 1")), !step.saved);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_EQ(inode_of("avto.dat"), inode);
    EXPECT_EQ(test::read_bytes("link.dat"), test::read_bytes("avto.dat"));
    RecordStore on_disk;
    load_records(on_disk, "avto.dat");
    EXPECT_EQ(test::records_of(on_disk), step.saved ? expected : old_records);
  }
}

}  // namespace
}  // namespace avto
