// The journal of unsaved changes with the real program: what each way of
// ending leaves, and the next start after kill -9.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <csignal>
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

// The first file created in `dir` from now on.
class CreationWatch {
 public:
  explicit CreationWatch(const fs::path& dir) : fd_(inotify_init1(IN_NONBLOCK)) {
    inotify_add_watch(fd_, dir.c_str(), IN_CREATE);
  }
  ~CreationWatch() { close(fd_); }
  bool wait(std::chrono::milliseconds timeout) const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(timeout.count())) == 1;
  }

 private:
  int fd_;
};

// Killed while the save writes (or, on a fast machine, just after): the
// next start has every record once, from the journal or from the file.
TEST(Journal, AfterKill9DuringASaveNothingIsLostOrDoubled) {
  test::TempDir dir("journal-e2e");
  std::string old;
  for (int n = 1; n <= 60'000; ++n)
    old += "avto(" + std::to_string(n % 30'000) +
           ",\"Make\",1990,1,2,\"P\",\"Surname\",\"Name\",\"Patronymic\",\"D\")\r\n";
  dir.write_file("avto.dat", old);
  {
    PtySession s(avto, {}, {.directory = dir.path()});
    ASSERT_NO_FATAL_FAILURE(past_the_start_up_message(s));
    ASSERT_NO_FATAL_FAILURE(enter_record(s, "New"));
    pick(s, 5);
    ASSERT_TRUE(s.wait_for_text(5, "Выбеpите")) << s.screen_text();
    const CreationWatch watch(dir.path());
    s.type("\r");  // the bar on "в файл avto.dat"
    ASSERT_TRUE(watch.wait(default_timeout)) << "the save began no file";
    s.send_signal(SIGKILL);
    ASSERT_TRUE(s.wait_exit());
  }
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
  EXPECT_EQ(now.substr(old.size()),
            "avto(30000,\"New\",1985,100,200,\"P\",\"S\",\"F\",\"O\",\"D\")\r\n")
      << (saved ? "saved before the kill" : "restored");
  EXPECT_FALSE(fs::exists(dir.path() / journal)) << "saved at last: nothing unsaved";
}

}  // namespace
}  // namespace avto::e2e
