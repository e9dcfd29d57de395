// The journal of unsaved changes with the real program: what each way of
// ending leaves, and the next start after kill -9.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/files.h"

namespace avto::e2e {
namespace {

namespace fs = std::filesystem;
const std::string avto = AVTO_BINARY;
const std::string journal = ".avto.journal";

void wait_for_main_menu(PtySession& s) {
  ASSERT_TRUE(s.wait_for([&] {
    return s.text(5, 33, 14) == " Главное меню " && s.text(15, 51, 1) == "┘" &&
           s.row_text(4).find("Введите") == std::string::npos;
  })) << s.screen_text();
}

void past_the_start_up_message(PtySession& s) {
  ASSERT_TRUE(s.wait_for([&] {
    return s.row_text(3).find("Нажмите любую клавишу...") != std::string::npos &&
           s.text(24, 79, 1) == "┘";
  })) << s.screen_text();
  s.type(" ");
  wait_for_main_menu(s);
}

// The new-record form filled in; `complete`: Enter after the last field too.
void enter_record(PtySession& s, const std::string& make, bool complete = true) {
  pick(s, 6);
  ASSERT_TRUE(s.wait_for_text(4, "Введите МАРКУ")) << s.screen_text();
  s.type(make + "\r1985\r100\r200\rP\rS\rF\rO\r");
  ASSERT_TRUE(s.wait_for_text(20, "Введите РАЙОН")) << s.screen_text();
  if (complete) {
    s.type("D\r");
    wait_for_main_menu(s);
  }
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
  ASSERT_TRUE(s.wait_for([&] {
    return s.screen_text().find("Несохраненных изменений: 1, последнее") != std::string::npos;
  })) << s.screen_text();
  s.type("\r");  // the bar on "Восстановить"
  ASSERT_TRUE(s.wait_for_text(3, "Восстановлено изменений: 1 из 1")) << s.screen_text();
  s.type(" ");
  ASSERT_NO_FATAL_FAILURE(wait_for_main_menu(s));
  pick(s, 3);  // browse: the record entered before the kill, and only it
  ASSERT_TRUE(s.wait_for_text(9, "Kept")) << s.screen_text();
  EXPECT_EQ(s.row_text(10).find("Typing"), std::string::npos) << s.screen_text();
}

// What happens to the first temporary file that a save creates in `dir`
// from now on (the journal's own file and its rewrites come after it).
class SaveWatch {
 public:
  explicit SaveWatch(const fs::path& dir) : fd_(inotify_init1(IN_NONBLOCK)) {
    inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM);
  }
  ~SaveWatch() { close(fd_); }
  SaveWatch(const SaveWatch&) = delete;
  SaveWatch& operator=(const SaveWatch&) = delete;

  // Until the save's temporary file has seen `event`; false after the time-out.
  bool wait_for(std::uint32_t event, std::chrono::milliseconds timeout = default_timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        const std::string name = e->len > 0 ? e->name : "";
        if (temporary_.empty() && (e->mask & IN_CREATE) && name.starts_with(".avto.") &&
            name != journal)
          temporary_ = name;
        if (!temporary_.empty() && name == temporary_ && (e->mask & event)) return true;
      }
    }
    return false;
  }

 private:
  int fd_;
  std::string temporary_;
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

// The names in `dir` that are temporary files of saves.
std::vector<std::string> temporary_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".avto.") && name != journal) names.push_back(name);
  }
  return names;
}

// A run that loads avto.dat, enters one record, begins to save to avto.dat
// and is killed once the save's temporary file has seen `event`.
void kill_during_a_save(const fs::path& dir, std::uint32_t event) {
  PtySession s(avto, {}, {.directory = dir});
  ASSERT_NO_FATAL_FAILURE(past_the_start_up_message(s));
  ASSERT_NO_FATAL_FAILURE(enter_record(s, "New"));
  pick(s, 5);
  ASSERT_TRUE(s.wait_for_text(5, "Выбеpите")) << s.screen_text();
  SaveWatch watch(dir);
  s.type("\r");  // the bar on "в файл avto.dat"
  ASSERT_TRUE(watch.wait_for(event)) << s.screen_text();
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
  if (!saved) {
    ASSERT_TRUE(s.wait_for([&] {
      return s.screen_text().find("Несохраненных изменений: 1, последнее") != std::string::npos;
    })) << s.screen_text();
    s.type("\r");
    ASSERT_TRUE(s.wait_for_text(3, "Восстановлено изменений: 1 из 1")) << s.screen_text();
  }
  s.type(" ");
  ASSERT_NO_FATAL_FAILURE(wait_for_main_menu(s));
  pick(s, 5);
  ASSERT_TRUE(s.wait_for_text(5, "Выбеpите")) << s.screen_text();
  s.type("\r");
  ASSERT_NO_FATAL_FAILURE(wait_for_main_menu(s));
  s.write_bytes("\x1b");
  ASSERT_TRUE(s.wait_exit());
  const std::string now = test::read_bytes(dir.path() / "avto.dat");
  EXPECT_EQ(now.substr(0, old.size()), old);
  EXPECT_EQ(now.substr(old.size()), new_line) << (saved ? "saved before the kill" : "restored");
  EXPECT_FALSE(fs::exists(dir.path() / journal)) << "saved at last: nothing unsaved";
}

// A terminal that goes away ends the program as SIGHUP does, in the main
// menu and in a sub-menu: status 129, the journal kept exactly when
// something is unsaved. The program runs as a shell's job, which the
// hang-up itself sends no signal: only its reads tell.
TEST(Journal, AClosedTerminalEndsTheProgramAsSIGHUPDoes) {
  struct Case {
    const char* where;
    bool unsaved;
    int sub_menu;  // 0: none, 4: load, 5: save
  };
  for (const Case c : {Case{"the main menu", false, 0}, Case{"the main menu", true, 0},
                       Case{"the load sub-menu", false, 4}, Case{"the save sub-menu", true, 5}}) {
    SCOPED_TRACE(std::string(c.where) + (c.unsaved ? ", unsaved" : ", saved"));
    PtySession s(avto, {}, {.under_a_shell = true});
    ASSERT_NO_FATAL_FAILURE(past_the_start_up_message(s));
    if (c.unsaved) {
      ASSERT_NO_FATAL_FAILURE(enter_record(s, "A"));
    }
    if (c.sub_menu != 0) {
      pick(s, c.sub_menu);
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
  ASSERT_NO_FATAL_FAILURE(past_the_start_up_message(s));
  ASSERT_NO_FATAL_FAILURE(enter_record(s, "New"));
  pick(s, 5);
  ASSERT_TRUE(s.wait_for_text(5, "Выбеpите")) << s.screen_text();
  SaveWatch watch(dir.path());
  s.type("\r");  // the bar on "в файл avto.dat"
  ASSERT_TRUE(watch.wait_for(IN_MODIFY)) << s.screen_text();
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
