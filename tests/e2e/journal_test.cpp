// The journal of unsaved changes with the real program: what each way of
// ending leaves, and the next start after kill -9.
#include "storage/journal.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/file_watch.h"
#include "e2e/pty_session.h"
#include "e2e/steps.h"
#include "records/record_syntax.h"
#include "storage/database_file.h"
#include "support/files.h"
#include "support/journal_printer.h"
#include "support/scripted_terminal.h"

namespace avto::e2e {
namespace {

namespace fs = std::filesystem;
const std::string avto = AVTO_BINARY;
const std::string journal = ".avto.journal";
const std::string journal_lock = ".avto.journal.lock";

void past_the_start_up_message(PtySession& s) {
  ASSERT_TRUE(s.wait_for([&] {
    return s.row_text(3).find("Нажмите любую клавишу...") != std::string::npos &&
           s.text(24, 79, 1) == "┘";
  })) << s.screen_text();
  s.type(" ");
  wait_main_menu(s);
}

// The new-record form filled in; `complete`: Enter after the last field too.
void enter_record(PtySession& s, const std::string& make, bool complete = true) {
  pick(s, MainItem::new_record);
  ASSERT_TRUE(s.wait_for_text(4, "Введите МАРКУ")) << s.screen_text();
  s.type(make + "\r1985\r100\r200\rP\rS\rF\rO\r");
  ASSERT_TRUE(s.wait_for_text(20, "Введите РАЙОН")) << s.screen_text();
  if (complete) {
    s.type("D\r");
    wait_main_menu(s);
  }
}

// The offer of a journal with one change left by an ended run, restored.
void restore_one_change(PtySession& s) {
  ASSERT_TRUE(s.wait_for([&] {
    return s.screen_text().find("Несохраненных изменений: 1, последнее") != std::string::npos;
  })) << s.screen_text();
  s.type("\r");  // the bar on "Восстановить"
  ASSERT_TRUE(s.wait_for_text(3, "Восстановлено изменений: 1 из 1")) << s.screen_text();
  s.type(" ");
  ASSERT_NO_FATAL_FAILURE(wait_main_menu(s));
}

// Saves to avto.dat and ends the program.
void save_and_end(PtySession& s) {
  pick(s, MainItem::save);
  ASSERT_NO_FATAL_FAILURE(pick_file_menu_item(s, FileItem::avto_dat));
  ASSERT_NO_FATAL_FAILURE(wait_main_menu(s));
  s.write_bytes("\x1b");
  ASSERT_TRUE(s.wait_exit());
}

// A database line as the program writes it, from texts in UTF-8.
std::string database_line(int number, const std::string& make) {
  return "avto(" + std::to_string(number) + ",\"" + test::cp(make) +
         "\",1985,100,200,\"P\",\"S\",\"F\",\"O\",\"D\")\r\n";
}

TEST(Journal, ASignalKeepsTheJournalExactlyWhenSomethingIsUnsaved) {
  struct Case {
    int signal;
    bool unsaved;
  };
  for (const Case c :
       {Case{SIGTERM, true}, Case{SIGHUP, true}, Case{SIGTERM, false}, Case{SIGHUP, false}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.unsaved ? ", unsaved" : ", saved"));
    PtySession s(avto);
    ASSERT_NO_FATAL_FAILURE(past_the_start_up_message(s));
    ASSERT_TRUE(fs::exists(s.directory() / journal));
    if (c.unsaved) {
      ASSERT_NO_FATAL_FAILURE(enter_record(s, "A"));
    }
    s.send_signal(c.signal);
    const std::optional<ExitStatus> status = s.wait_exit();
    ASSERT_TRUE(status) << s.screen_text();
    EXPECT_EQ(*status, (ExitStatus{true, 128 + c.signal, 0}));
    expect_terminal_restored(s, "$");
    EXPECT_EQ(fs::exists(s.directory() / journal), c.unsaved);
  }
}

TEST(Journal, AfterKill9DuringAnEntryTheNextStartRestores) {
  test::TempDir dir("journal-e2e");
  {
    PtySession s(avto, {}, {.directory = dir.path()});
    ASSERT_NO_FATAL_FAILURE(past_the_start_up_message(s));
    ASSERT_NO_FATAL_FAILURE(enter_record(s, "Kept"));
    ASSERT_NO_FATAL_FAILURE(enter_record(s, "Typing", false));
    s.send_signal(SIGKILL);
    ASSERT_TRUE(s.wait_exit());
  }
  PtySession s(avto, {}, {.directory = dir.path()});
  ASSERT_NO_FATAL_FAILURE(restore_one_change(s));
  pick(s, MainItem::browse);  // the record entered before the kill, and only it
  ASSERT_TRUE(s.wait_for_text(9, "Kept")) << s.screen_text();
  EXPECT_EQ(s.row_text(10).find("Typing"), std::string::npos) << s.screen_text();
}

// Stopped at the first flush of the correction, when its first write is in
// the journal's file, and killed there: the journal holds the whole
// correction, and the next start restores the corrected record once.
TEST(Journal, ACorrectionKilledAtItsFirstFlushIsRestoredWhole) {
  test::TempDir dir("journal-e2e");
  const std::string volga = database_line(1, "Волга"), other = database_line(2, "Другая");
  dir.write_file("avto.dat", volga + other);
  const fs::path armed = dir.path() / "stop-at-fsync";
  const char* asan = std::getenv("ASAN_OPTIONS");
  {
    // The sanitizers' runtime need not come first when a library is preloaded.
    PtySession s(
        avto, {},
        {.env = {{"LD_PRELOAD", STOP_AT_FSYNC_LIBRARY},
                 {"AVTO_STOP_AT_FSYNC", armed.string()},
                 {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}},
         .directory = dir.path()});
    ASSERT_NO_FATAL_FAILURE(past_the_start_up_message(s));
    pick(s, MainItem::correction);
    ASSERT_TRUE(s.wait_for_text(3, "Выбоp по")) << s.screen_text();
    pick(s, FieldItem::number);
    ASSERT_TRUE(s.wait_for_text(3, "Значения")) << s.screen_text();
    pick(s, value(1));  // record 1
    ASSERT_TRUE(s.wait_for_text(4, "МАРКА        : Волга")) << s.screen_text();
    s.type("\x19Чайка\r");  // Ctrl-Y empties the line
    s.type(test::repeated("\r", 7));
    ASSERT_TRUE(s.wait_for_text(20, "РАЙОН УЧЕТА  : D")) << s.screen_text();
    test::write_bytes(armed, "");
    s.type("\r");
    ASSERT_TRUE(s.wait_unreaped(WSTOPPED)) << s.screen_text();
    s.send_signal(SIGKILL);
    ASSERT_TRUE(s.wait_exit());
  }
  const std::optional<JournalContents> left = read_journal(dir.path() / journal);
  ASSERT_TRUE(left);
  VehicleRecord old, now;
  ASSERT_FALSE(parse_record_line(volga, old));
  now = old;
  now.make = test::cp("Чайка");
  EXPECT_EQ(left->changes,
            (std::vector<JournalChange>{{JournalChange::Kind::corrected, old, now}}));

  PtySession s(avto, {}, {.directory = dir.path()});
  ASSERT_NO_FATAL_FAILURE(restore_one_change(s));
  ASSERT_NO_FATAL_FAILURE(save_and_end(s));
  EXPECT_EQ(test::read_bytes(dir.path() / "avto.dat"), other + database_line(1, "Чайка"));
}

// A copy that runs holds the journal's lock: a second one started beside it
// is warned, names it by the process id in its journal, and touches nothing.
TEST(Journal, ASecondCopyBesideARunningOneIsWarnedOf) {
  test::TempDir dir("journal-e2e");
  PtySession first(avto, {}, {.directory = dir.path()});
  ASSERT_NO_FATAL_FAILURE(past_the_start_up_message(first));
  ASSERT_NO_FATAL_FAILURE(enter_record(first, "First"));
  const std::string journal_then = test::read_bytes(dir.path() / journal);
  {
    PtySession second(avto, {}, {.directory = dir.path()});
    ASSERT_TRUE(second.wait_for_text(
        3, "уже работает другая копия программы (процесс " + std::to_string(first.pid()) + ")."))
        << second.screen_text();
    second.type("\r");  // the bar on ending the program
    const std::optional<ExitStatus> status = second.wait_exit();
    ASSERT_TRUE(status) << second.screen_text();
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
  }
  EXPECT_EQ(test::read_bytes(dir.path() / journal), journal_then);
  ASSERT_NO_FATAL_FAILURE(save_and_end(first));
  EXPECT_EQ(test::read_bytes(dir.path() / "avto.dat"), database_line(1, "First"));
}

// Killed and not yet reaped, a copy still has its process, which /proc shows
// as it was; its lock went with it: the next start offers its journal.
TEST(Journal, AKilledCopyNotYetReapedIsNoRunningCopy) {
  test::TempDir dir("journal-e2e");
  PtySession killed(avto, {}, {.directory = dir.path()});
  ASSERT_NO_FATAL_FAILURE(past_the_start_up_message(killed));
  ASSERT_NO_FATAL_FAILURE(enter_record(killed, "Kept"));
  killed.send_signal(SIGKILL);
  ASSERT_TRUE(killed.wait_unreaped(WEXITED));
  ASSERT_TRUE(fs::exists("/proc/" + std::to_string(killed.pid()))) << "not reaped";

  PtySession s(avto, {}, {.directory = dir.path()});
  ASSERT_NO_FATAL_FAILURE(restore_one_change(s));
  ASSERT_NO_FATAL_FAILURE(save_and_end(s));
  EXPECT_EQ(test::read_bytes(dir.path() / "avto.dat"), database_line(1, "Kept"));
}

// What happens to the first temporary file that a save creates in `dir`
// from now on (the journal's own file and its rewrites come after it).
struct SaveWatch : FileWatch {
  explicit SaveWatch(const fs::path& dir) : FileWatch(dir, ".avto.", journal) {}
};

// The records of a register large enough that its save takes a while.
std::string large_register() {
  std::string bytes;
  for (int n = 1; n <= 60'000; ++n)
    bytes += "avto(" + std::to_string(n % 30'000) +
             ",\"Make\",1990,1,2,\"P\",\"Surname\",\"Name\",\"Patronymic\",\"D\")\r\n";
  return bytes;
}

const std::string new_line = "avto(30000,\"New\",1985,100,200,\"P\",\"S\",\"F\",\"O\",\"D\")\r\n";

// The names in `dir` that are temporary files of saves (the lock file of
// a killed run is left, and taken over by the next).
std::vector<std::string> temporary_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".avto.") && name != journal && name != journal_lock)
      names.push_back(name);
  }
  return names;
}

// A run that loads avto.dat, enters one record and begins to save to
// avto.dat, until the save's temporary file has seen `event`.
void save_until(PtySession& s, const fs::path& dir, std::uint32_t event) {
  ASSERT_NO_FATAL_FAILURE(past_the_start_up_message(s));
  ASSERT_NO_FATAL_FAILURE(enter_record(s, "New"));
  pick(s, MainItem::save);
  ASSERT_TRUE(s.wait_for_text(5, "Выбеpите")) << s.screen_text();
  SaveWatch watch(dir);
  pick(s, FileItem::avto_dat);
  ASSERT_TRUE(watch.wait_for(event)) << s.screen_text();
}

// Such a run, killed there.
void kill_during_a_save(const fs::path& dir, std::uint32_t event) {
  PtySession s(avto, {}, {.directory = dir});
  ASSERT_NO_FATAL_FAILURE(save_until(s, dir, event));
  s.send_signal(SIGKILL);
  ASSERT_TRUE(s.wait_exit());
}

// Killed at each step of a save: avto.dat is the whole old file or the
// whole new one, and the next start leaves no temporary file behind.
TEST(Journal, AKillAtAnyMomentOfASaveLeavesTheOldOrTheNewFileWhole) {
  const std::string old = large_register();
  const struct {
    const char* what;
    std::uint32_t event;
  } moments[] = {
      {"the temporary file created", IN_CREATE},
      {"its first bytes written", IN_MODIFY},
      {"it written, flushed and closed", IN_CLOSE_WRITE},
      {"it renamed over avto.dat", IN_MOVED_FROM},
  };
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.what);
    test::TempDir dir("journal-e2e");
    dir.write_file("avto.dat", old);
    ASSERT_NO_FATAL_FAILURE(kill_during_a_save(dir.path(), moment.event));
    const std::string now = test::read_bytes(dir.path() / "avto.dat");
    EXPECT_TRUE(now == old || now == old + new_line) << "a file of " << now.size() << " bytes";

    PtySession s(avto, {}, {.directory = dir.path()});
    ASSERT_TRUE(s.wait_for([&] { return s.text(24, 79, 1) == "┘" && !s.row_text(3).empty(); }))
        << s.screen_text();
    EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
  }
}

// Killed while the save writes (or, on a fast machine, just after): the
// next start has every record once, from the journal or from the file.
TEST(Journal, AfterKill9DuringASaveNothingIsLostOrDoubled) {
  test::TempDir dir("journal-e2e");
  const std::string old = large_register();
  dir.write_file("avto.dat", old);
  ASSERT_NO_FATAL_FAILURE(kill_during_a_save(dir.path(), IN_CREATE));
  const bool saved = test::read_bytes(dir.path() / "avto.dat") != old;
  PtySession s(avto, {}, {.directory = dir.path()});
  if (saved) {
    ASSERT_NO_FATAL_FAILURE(past_the_start_up_message(s));
  } else {
    ASSERT_NO_FATAL_FAILURE(restore_one_change(s));
  }
  ASSERT_NO_FATAL_FAILURE(save_and_end(s));
  const std::string now = test::read_bytes(dir.path() / "avto.dat");
  EXPECT_EQ(now.substr(0, old.size()), old);
  EXPECT_EQ(now.substr(old.size()), new_line) << (saved ? "saved before the kill" : "restored");
  EXPECT_FALSE(fs::exists(dir.path() / journal)) << "saved at last: nothing unsaved";
}

// Every ending the program sees takes the journal's lock file along, and
// the journal it keeps for the next start is its owner's alone. kill -9 it
// cannot see: the lock file it leaves is free, for the next copy to take.
TEST(Journal, EveryEndingSeenTakesTheLockFileAlongAndTheJournalIsTheOwnersAlone) {
  struct Ending {
    const char* how;
    std::function<void(PtySession&)> end;
    ExitStatus status;
    bool seen = true;
    bool under_a_shell = false;
  };
  const Ending endings[] = {
      {"quit", [](PtySession& s) { pick(s, MainItem::quit); }, {true, 0, 0}},
      {"SIGTERM", [](PtySession& s) { s.send_signal(SIGTERM); }, {true, 128 + SIGTERM, 0}},
      {"SIGHUP", [](PtySession& s) { s.send_signal(SIGHUP); }, {true, 128 + SIGHUP, 0}},
      {"the terminal closed",
       [](PtySession& s) { s.hang_up(); },
       {true, 128 + SIGHUP, 0},
       true,
       true},
      {"kill -9", [](PtySession& s) { s.send_signal(SIGKILL); }, {false, 0, SIGKILL}, false},
  };
  const mode_t mask = umask(022);
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.how);
    test::TempDir dir("journal-e2e");
    PtySession s(avto, {}, {.directory = dir.path(), .under_a_shell = ending.under_a_shell});
    ASSERT_NO_FATAL_FAILURE(past_the_start_up_message(s));
    ASSERT_NO_FATAL_FAILURE(enter_record(s, "A"));
    ASSERT_TRUE(fs::exists(dir.path() / journal_lock));
    ending.end(s);
    const std::optional<ExitStatus> status = s.wait_exit();
    ASSERT_TRUE(status) << s.screen_text();
    EXPECT_EQ(*status, ending.status);
    EXPECT_EQ(fs::exists(dir.path() / journal_lock), !ending.seen);
    EXPECT_EQ(fs::status(dir.path() / journal).permissions(), fs::perms(0600));
    EXPECT_EQ(FileLock((dir.path() / journal_lock).string()).state(), FileLock::State::held);
  }
  umask(mask);
}

// A terminal that goes away ends the program as SIGHUP does, in the main
// menu and in a sub-menu: status 129, the journal kept exactly when
// something is unsaved. The program runs as a shell's job, which the
// hang-up itself sends no signal: only its reads tell.
TEST(Journal, AClosedTerminalEndsTheProgramAsSIGHUPDoes) {
  struct Case {
    const char* where;
    bool unsaved;
    std::optional<MainItem> sub_menu;
  };
  for (const Case c : {Case{"the main menu", false, {}}, Case{"the main menu", true, {}},
                       Case{"the load sub-menu", false, MainItem::load},
                       Case{"the save sub-menu", true, MainItem::save}}) {
    SCOPED_TRACE(std::string(c.where) + (c.unsaved ? ", unsaved" : ", saved"));
    PtySession s(avto, {}, {.under_a_shell = true});
    ASSERT_NO_FATAL_FAILURE(past_the_start_up_message(s));
    if (c.unsaved) {
      ASSERT_NO_FATAL_FAILURE(enter_record(s, "A"));
    }
    if (c.sub_menu) {
      pick(s, *c.sub_menu);
      ASSERT_TRUE(s.wait_for_text(5, "Выбеpите")) << s.screen_text();
    }
    s.hang_up();
    const std::optional<ExitStatus> status = s.wait_exit();
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(*status, (ExitStatus{true, 128 + SIGHUP, 0}));
    EXPECT_EQ(fs::exists(s.directory() / journal), c.unsaved);
  }
}

// The terminal closed while a save writes: the program ends with 129, takes
// the save's temporary file along, and keeps the journal of the unsaved
// record; the file is the old one, whole.
TEST(Journal, AClosedTerminalDuringASaveLeavesNoTemporaryFile) {
  test::TempDir dir("journal-e2e");
  const std::string old = large_register();
  dir.write_file("avto.dat", old);
  PtySession s(avto, {}, {.directory = dir.path()});
  ASSERT_NO_FATAL_FAILURE(save_until(s, dir.path(), IN_MODIFY));
  s.hang_up();
  const std::optional<ExitStatus> status = s.wait_exit();
  ASSERT_TRUE(status) << "still running";
  EXPECT_EQ(*status, (ExitStatus{true, 128 + SIGHUP, 0}));
  EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
  const std::string now = test::read_bytes(dir.path() / "avto.dat");
  EXPECT_TRUE(now == old || now == old + new_line) << "a file of " << now.size() << " bytes";
  EXPECT_EQ(fs::exists(dir.path() / journal), now == old);
}

}  // namespace
}  // namespace avto::e2e
