#include "files/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "files/file_descriptor.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "system/signal_exit.h"

namespace avto {
namespace {

namespace fs = std::filesystem;
using State = FileLock::State;

class FileLockTest : public ::testing::Test {
 protected:
  ~FileLockTest() override { file_fault::clear(); }

  std::string path(const std::string& file) const { return (dir.path() / file).string(); }

  test::TempDir dir{"file_lock_test"};
  const std::string name = path("x.lock");
};

TEST_F(FileLockTest, OneHolderAtATimeAndTheFileGoesWithIt) {
  {
    const FileLock first(name);
    EXPECT_EQ(first.state(), State::held);
    EXPECT_EQ(FileLock(name).state(), State::held_by_other);
  }
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(FileLock(name).state(), State::held);
}

TEST_F(FileLockTest, AFileLeftBehindUnlockedIsTakenOver) {
  test::write_bytes(name, "");
  const FileLock lock(name);
  EXPECT_EQ(lock.state(), State::held);
}

TEST_F(FileLockTest, AFileThatCannotBeMadeIsNobodysLock) {
  EXPECT_EQ(FileLock((dir.path() / "no such directory" / "x.lock").string()).state(),
            State::unavailable);
}

// The lock of another process is held while it runs and goes the moment it
// is killed, before its parent has reaped it: its id is still taken then.
TEST_F(FileLockTest, AKilledProcessHoldsNoLockEvenBeforeItIsReaped) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    const FileLock lock(name);
    const char held = lock.state() == State::held ? 'y' : 'n';
    if (write(ready[1], &held, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  EXPECT_EQ(FileLock(name).state(), State::held_by_other);

  kill(child, SIGKILL);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(kill(child, 0), 0) << "not reaped: the id still answers";
  EXPECT_EQ(FileLock(name).state(), State::held);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

// The holder removes the file while it still holds the lock, and a copy
// that opened the file just before then locks a file no longer at the path.
// That lock does not count: the copy locks the file there now, a third
// copy's if one came meanwhile, or one it makes itself.
TEST_F(FileLockTest, ALockOnAFileItsHolderRemovedMeanwhileDoesNotCount) {
  for (const bool third_copy : {true, false}) {
    SCOPED_TRACE(third_copy ? "a third copy locks a new file meanwhile" : "nobody comes meanwhile");
    std::optional<FileLock> holder(std::in_place, name);
    ASSERT_EQ(holder->state(), State::held);
    std::optional<FileLock> third;
    file_fault::after_open(name, [&] {
      holder.reset();
      if (third_copy) third.emplace(name);
    });
    const FileLock late(name);
    ASSERT_FALSE(holder);
    if (third_copy) {
      EXPECT_EQ(third->state(), State::held);
      EXPECT_EQ(late.state(), State::held_by_other) << "two holders at once";
    } else {
      EXPECT_EQ(late.state(), State::held);
      ASSERT_TRUE(fs::exists(name)) << "held on a file that no copy can open";
      EXPECT_EQ(FileLock(name).state(), State::held_by_other);
    }
  }
}

// A signal that ends the program takes the lock files it holds along, and
// no other: not those of other copies, nor one at the path of a lock it
// has given up, which may be another copy's by then.
TEST_F(FileLockTest, ASignalRemovesTheLockFilesHeldAndNoOther) {
  const std::string held = path("held.lock"), given_up = path("given-up.lock"),
                    others = path("others.lock");
  // Another process's: a lock this one took before the fork would be the
  // child's too.
  test::write_bytes(others, "");
  const FileDescriptor other_copy(::open(others.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(other_copy.get(), LOCK_EX | LOCK_NB), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGTERM, [](int sig) {
      clean_up_at_signal_exit();
      _exit(128 + sig);
    });
    const FileLock mine(held);
    const FileLock not_mine(others);
    { const FileLock once(given_up); }
    test::write_bytes(given_up, "");
    const char taken =
        mine.state() == State::held && not_mine.state() == State::held_by_other ? 'y' : 'n';
    if (write(ready[1], &taken, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char taken = 0;
  ASSERT_EQ(read(ready[0], &taken, 1), 1);
  EXPECT_EQ(taken, 'y');
  EXPECT_TRUE(fs::exists(held));
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  EXPECT_FALSE(fs::exists(held));
  EXPECT_TRUE(fs::exists(given_up));
  EXPECT_TRUE(fs::exists(others));
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace avto
