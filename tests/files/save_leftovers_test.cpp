#include "files/save_leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "files/file_descriptor.h"
#include "files/temporary_file.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "support/processes.h"
#include "system/signal_exit.h"

namespace avto {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

class SaveLeftoversTest : public test::FileFixture {};

// The steps of a write in place, and what a kill at each leaves for the
// next start: the old text (the new one incomplete), or the new one.
struct KillCase {
  const char* what;
  file_fault::Kill kill;
  bool new_text;  // the next start ends with the new text
  bool put_back;  // which it puts back from the complete copy
};

std::vector<KillCase> steps_of_a_write_in_place(const std::string& target) {
  using file_fault::Call;
  // The new text is three blocks: the new file's writes 1-3, its mark 4,
  // and the copy over the target's writes 1-3.
  return {
      {"the new file created", {Call::create, ""}, false, false},
      {"its first write half made", {Call::write, "", 1, true}, false, false},
      {"its text written, not marked", {Call::write, "", 3}, false, false},
      {"its mark half written", {Call::write, "", 4, true}, false, false},
      {"it marked complete and flushed", {Call::flush, "", 2}, true, true},
      {"the target truncated", {Call::truncate, target}, true, true},
      {"the copy half made", {Call::write, target, 2, true}, true, true},
      {"the copy made, not flushed", {Call::write, target, 3}, true, false},
      {"the copy flushed", {Call::flush, target}, true, false},
  };
}

// Runs `action` in a child process, killed as `kill` says (or ended by the
// handler of its signal); false when the kill did not come.
bool killed_in_child(const file_fault::Kill& kill, const std::function<void()>& action) {
  const pid_t child = fork();
  if (child == 0) {
    file_fault::kill_at(kill);
    action();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return (WIFSIGNALED(status) && WTERMSIG(status) == kill.signal) ||
         (WIFEXITED(status) && WEXITSTATUS(status) == 128 + kill.signal);
}

// A kill at any step of a write in place of a file with another link: the
// next start leaves the whole old text or the whole new one, in both names,
// and says when it put the new one back from its complete copy.
TEST_F(SaveLeftoversTest, AKillAtAnyStepOfAWriteInPlaceLeavesTheOldOrTheNewText) {
  const std::string old = "old line 1\r\nold line 2\r\n";
  std::string text, bytes;
  for (int i = 0; bytes.size() < 2'500'000; ++i) {
    const std::string line = "line " + std::to_string(i) + std::string(40, '.');
    text += line + "\n";
    bytes += line + "\r\n";
  }
  for (const KillCase& c : steps_of_a_write_in_place(path("f"))) {
    SCOPED_TRACE(c.what);
    fs::remove(path("g"));
    write_bytes(path("f"), old);
    fs::create_hard_link(path("f"), path("g"));
    const ino_t inode = stat_of(path("f")).st_ino;
    ASSERT_TRUE(killed_in_child(c.kill, [&] { write_all(path("f"), {text}); }));

    const std::vector<PutBackCopy> put_back = settle_leftovers_of_ended_saves(dir.path().string());
    const std::string now = read_bytes(path("f"));
    EXPECT_TRUE(now == (c.new_text ? bytes : old)) << "a file of " << now.size() << " bytes";
    EXPECT_TRUE(read_bytes(path("g")) == now) << "the other link";
    EXPECT_EQ(stat_of(path("f")).st_ino, inode);
    ASSERT_EQ(put_back.size(), c.put_back ? 1u : 0u);
    if (c.put_back) {
      EXPECT_EQ(put_back[0].target, path("f"));
      EXPECT_TRUE(put_back[0].copy.starts_with(path(".avto."))) << put_back[0].copy;
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"f", "g"}));
  }
}

// What a start does with a leftover by what it holds and what its target
// holds: only a complete copy (its mark whole, its text as the mark says)
// is put back, and only over a target that holds anything but its text.
TEST_F(SaveLeftoversTest, OnlyACompleteCopyIsPutBackAndOnlyOverADifferentTarget) {
  const std::string text = "new line 1\r\nnew line 2\r\n";
  // A complete copy as a killed save leaves it.
  write_bytes(path("f"), "old\r\n");
  fs::create_hard_link(path("f"), path("g"));
  ASSERT_TRUE(killed_in_child({file_fault::Call::truncate, path("f")},
                              [&] { write_all(path("f"), {"new line 1\nnew line 2\n"}); }));
  fs::remove(path("g"));
  std::string copy_name;
  for (const std::string& name : dir.entries())
    if (name.starts_with(".avto.")) copy_name = name;
  ASSERT_FALSE(copy_name.empty());
  const std::string complete = read_bytes(path(copy_name));
  ASSERT_TRUE(complete.starts_with(text));

  std::string wrong_sum = complete;
  wrong_sum[3] = 'X';  // the text no longer matches the mark
  struct Case {
    const char* what;
    std::string copy;
    std::optional<std::string> target;  // none: there is none
    std::string target_after;
  };
  const Case cases[] = {
      {"a complete copy, the target empty", complete, "", text},
      {"a complete copy, the target cut short", complete, text.substr(0, 9), text},
      {"a complete copy, the target of the same size but other", complete,
       std::string(text.size(), 'o'), text},
      {"a complete copy, the target longer", complete, text + "more\r\n", text},
      {"a complete copy, the target gone", complete, std::nullopt, text},
      {"a complete copy, the target holding its text", complete, text, text},
      {"a copy without its mark", text, "", ""},
      {"a copy with half its mark", complete.substr(0, complete.size() - 20), "", ""},
      {"a copy whose text does not match its mark", wrong_sum, "", ""},
      {"a copy whose mark is all there is", complete.substr(text.size()), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path(copy_name), c.copy);
    fs::remove(path("f"));
    if (c.target) write_bytes(path("f"), *c.target);
    const bool different = !c.target || *c.target != c.target_after;
    const std::vector<PutBackCopy> put_back = settle_leftovers_of_ended_saves(dir.path().string());
    EXPECT_EQ(put_back.size(), different ? 1u : 0u);
    EXPECT_EQ(read_bytes(path("f")), c.target_after);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
  }
}

// A signal that ends the program while a write is under way takes its new
// file along, but not once it is a complete copy being written in place:
// the next start puts that back.
TEST_F(SaveLeftoversTest, ASignalEndsAWriteLeavingNoNewFileButAStillNeededCopy) {
  using file_fault::Call;
  struct Case {
    const char* what;
    file_fault::Kill kill;
    std::vector<std::string> left;
  };
  const std::string copy = "a complete copy";
  const Case cases[] = {
      {"while the new file is written", {Call::write, "", 1, true, SIGHUP}, {"f", "g"}},
      {"once it is written", {Call::write, "", 1, false, SIGHUP}, {"f", "g"}},
      {"while it is copied over the target",
       {Call::write, path("f"), 1, true, SIGHUP},
       {copy, "f", "g"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path("g"));
    write_bytes(path("f"), "old\r\n");
    fs::create_hard_link(path("f"), path("g"));
    ASSERT_TRUE(killed_in_child(c.kill, [&] {
      std::signal(SIGHUP, [](int sig) {
        clean_up_at_signal_exit();
        _exit(128 + sig);
      });
      write_all(path("f"), {std::string(1000, 'n') + "\n"});
    }));
    std::vector<std::string> left = dir.entries();
    if (c.left.front() == copy) {
      ASSERT_EQ(left.size(), 3u);
      EXPECT_TRUE(left[0].starts_with(".avto.")) << left[0];
      left[0] = copy;
    }
    EXPECT_EQ(left, c.left);
    settle_leftovers_of_ended_saves(dir.path().string());
    EXPECT_EQ(read_bytes(path("f")).size(), c.left.front() == copy ? 1002u : 5u);
  }
}

// A save killed on its way leaves its temporary file; the next start
// removes those whose writer has ended, and no others. A writer holds its
// file's lock while it lives; a process number tells nothing, as a killed
// process not yet reaped still has one, and so does one that got the number
// of an ended process.
TEST_F(SaveLeftoversTest, LeftoversOfEndedSavesAreRemoved) {
  const long ended = test::ended_process_id();
  const std::string mine = temporary_prefix() + "abcdef";
  const std::string dead = ".avto." + std::to_string(ended) + ".abcdef";
  const std::string alive = ".avto.1.abcdef";          // locked, as its writer does
  const std::string number_in_use = ".avto.1.ghijkl";  // process 1 runs, but holds no lock
  for (const std::string& name : {mine, dead, alive, number_in_use, std::string(".avto.journal"),
                                  std::string(".avto.12x.abcdef"), std::string("avto.dat")})
    write_bytes(path(name), "x");
  const FileDescriptor writer(::open(path(alive).c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(writer.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(settle_leftovers_of_ended_saves(dir.path().string()), std::vector<PutBackCopy>{});
  std::vector<std::string> kept = {alive, ".avto.12x.abcdef", mine, ".avto.journal", "avto.dat"};
  std::ranges::sort(kept);
  EXPECT_EQ(dir.entries(), kept);
}

}  // namespace
}  // namespace avto
