/*
 * Checks who holds a lock file: a second lock in the same process, a lock over a leftover file,
 * and a lock whose process was killed. A FileLock tries once, when it is made; its state then
 * tells held, held by another, or unavailable.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/files.h"

namespace avto {
namespace {

namespace fs = std::filesystem;
using State = FileLock::State;

class FileLockTest : public ::testing::Test {
 protected:
  test::TempDir dir{"file_lock_test"};
  // Built from dir, so it must stay declared after it.
  const std::string name = (dir.path() / "x.lock").string();
};

TEST_F(FileLockTest, OneHolderAtATimeAndTheFileGoesWithIt) {
  {
    const FileLock first(name);
    EXPECT_EQ(first.state(), State::held);
    // Refused within one process too, which locks owned per process, such as those of POSIX fcntl,
    // would not do.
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
    // The byte is sent only after the lock was tried, so the parent's read waits for the outcome
    // instead of racing it.
    if (write(ready[1], &held, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  EXPECT_EQ(FileLock(name).state(), State::held_by_other);

  kill(child, SIGKILL);
  siginfo_t info{};
  // WNOWAIT waits for the death but leaves the child a zombie; a plain waitpid here would free the
  // id and lose the case under test.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(kill(child, 0), 0) << "not reaped: the id still answers";
  EXPECT_EQ(FileLock(name).state(), State::held);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace avto
