#include "files/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/file_descriptor.h"
#include "support/fatal.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "support/processes.h"
#include "system/cp866.h"
#include "system/fatal_error.h"
#include "system/signal_exit.h"

namespace avto {
namespace {

namespace fs = std::filesystem;
using test::expect_fatal;
using test::fatal_error;
using test::read_bytes;
using test::write_bytes;

// A fresh directory per test, removed afterwards.
class TextFileTest : public ::testing::Test {
 protected:
  ~TextFileTest() override { file_fault::clear(); }

  std::string path(const std::string& name) const { return (dir.path() / name).string(); }

  static std::vector<std::string> read_all(const std::string& file) {
    TextFileReader reader(file);
    std::vector<std::string> lines;
    while (auto line = reader.next_line()) lines.emplace_back(*line);
    return lines;
  }

  static struct stat stat_of(const std::string& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st;
  }

  static void write_all(const std::string& file, const std::vector<std::string>& chunks) {
    TextFileWriter writer(file);
    for (const std::string& c : chunks) writer.write(c);
    writer.close();
  }

  test::TempDir dir{"text_file_test"};
};

// Absent is only a name that does not exist (used exactly as given: nothing
// trimmed, no case changed); a file that is there but cannot be read is an
// error with its reason.
// The rules the reader and the database file's loader both read lines by.
TEST(TextModeLine, DropsTheCrOfACrLfAndBlanksEveryOtherCr) {
  struct Case {
    std::string_view bytes;
    bool ended;
    std::optional<std::string_view> line;
  };
  const std::string longest(max_text_line_length, 'x');
  const std::string longest_cr_lf = longest + "\r";
  const std::string too_long = longest + "x";
  const Case cases[] = {
      {"", true, ""},
      {"abc", true, "abc"},
      {"abc\r", true, "abc"},
      {"abc\r", false, "abc "},  // the last line, without its line feed
      {"a\rb\r\r", true, "a b "},
      {"\r", true, ""},
      {longest_cr_lf, true, longest},
      {too_long, true, std::nullopt},
      {too_long, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes.substr(0, 10))));
    std::string blanked;
    EXPECT_EQ(text_mode_line(c.bytes, c.ended, blanked), c.line);
  }
}

TEST_F(TextFileTest, ReadableFileExistsTellsAbsentFromUnreadable) {
  write_bytes(path("here"), "x");
  fs::create_directory(path("sub"));
  write_bytes(path("locked"), "x");
  file_fault::read_protect(path("locked"));
  for (const std::string& name : {path("missing"), path("missing/f"), path("here/f"),
                                  path("here") + " ", path("HERE"), std::string()}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(readable_file_exists(name));
  }
  EXPECT_TRUE(readable_file_exists(path("here")));
  struct Case {
    std::string name;
    std::string reason;
  };
  const Case unreadable[] = {{path("sub"), "это каталог"}, {path("locked"), "нет прав доступа"}};
  for (const Case& c : unreadable) {
    SCOPED_TRACE(c.name);
    if (const auto e = fatal_error([&] { readable_file_exists(c.name); })) {
      EXPECT_EQ(e->number(), 1027);
      EXPECT_EQ(e->file_name(), c.name);
      EXPECT_EQ(cp866_to_utf8(e->reason()), c.reason);
    }
  }
}

TEST_F(TextFileTest, ReadsLinesInTextMode) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},  // a last line without a line end
      {"\r\n\r\n", {"", ""}},
      {"a\rb\r\n", {"a b"}},  // a CR not before a line feed reads as a blank
      {"a\r\r\n", {"a "}},
      {"a\r", {"a "}},  // a CR at the very end is not before a line feed
      {"a\r\n\r", {"a", " "}},
      {"a\r\n\x1a", {"a", "\x1a"}},  // Ctrl-Z is an ordinary byte
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    write_bytes(path("f"), c.bytes);
    EXPECT_EQ(read_all(path("f")), c.lines);
  }
}

TEST_F(TextFileTest, ReadsLinesThatStraddleBlocks) {
  // Lines of many lengths, up to the longest allowed, so that line ends and
  // CR LF pairs fall on every kind of block boundary.
  std::vector<std::string> lines;
  std::string bytes;
  for (std::size_t length : {0u, 1u, 43'800u, 5u, 43'799u, 21'936u, 43'800u, 2u, 43'800u, 3u}) {
    lines.push_back(std::string(length, static_cast<char>('a' + lines.size())));
    bytes += lines.back() + "\r\n";
  }
  for (int i = 0; i < 2000; ++i) {
    lines.push_back(std::string(static_cast<std::size_t>(i % 97), 'x') + std::to_string(i));
    bytes += lines.back() + (i % 3 ? "\r\n" : "\n");
  }
  write_bytes(path("f"), bytes);
  EXPECT_EQ(read_all(path("f")), lines);
}

TEST_F(TextFileTest, NumbersTheLinesItReturns) {
  write_bytes(path("f"), "a\r\nb\r\nc");
  TextFileReader reader(path("f"));
  for (long n = 1; n <= 3; ++n) {
    ASSERT_TRUE(reader.next_line());
    EXPECT_EQ(reader.line_number(), n);
  }
  EXPECT_FALSE(reader.next_line());
}

TEST_F(TextFileTest, ALineLongerThan43800BytesIsError1003WithItsNumber) {
  const std::string longest(TextFileReader::max_line_length, 'x');
  struct Case {
    std::string bytes;
    long bad_line;  // 0: reads
  };
  const Case cases[] = {
      {"a\r\n" + longest + "\r\n", 0},
      {"a\r\n" + longest, 0},
      {"a\r\n" + longest + "x\r\n", 2},
      {"a\r\n" + longest + "x", 2},
      {"a\r\n" + longest + "\r\r\n", 2},  // the inner CR is a blank and counts
      {"a\r\n" + std::string(1'000'000, 'y'), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    write_bytes(path("f"), c.bytes);
    if (c.bad_line == 0) {
      EXPECT_EQ(read_all(path("f")).back(), longest);
      continue;
    }
    if (const auto e = fatal_error([&] { read_all(path("f")); })) {
      EXPECT_EQ(e->number(), 1003);
      EXPECT_EQ(e->line(), c.bad_line);
      EXPECT_EQ(e->file_name(), path("f"));
      EXPECT_EQ(e->reason(), "") << "no system failure: the message says it all";
    }
  }
}

TEST_F(TextFileTest, OpeningForReadingWhatIsNoFileIsError1027) {
  fs::create_directory(path("sub"));
  for (const std::string& name : {path("missing"), path("sub"), std::string()}) {
    SCOPED_TRACE(name);
    expect_fatal(1027, name, [&] { TextFileReader reader(name); });
  }
}

TEST_F(TextFileTest, WritesLineFeedsAsCrLfAndLoneCrsAsBlanks) {
  struct Case {
    std::vector<std::string> chunks;
    std::string bytes;
  };
  const Case cases[] = {
      {{}, ""},
      {{"a\nb\n"}, "a\r\nb\r\n"},
      {{"a\rb"}, "a b"},
      {{"a\r\n"}, "a\r\n"},        // a CR LF pair is a line end
      {{"a\r", "\nb"}, "a\r\nb"},  // also across two writes
      {{"a\r", "b"}, "a b"},
      {{"a\r"}, "a "},  // a CR last of all
      {{"\r\r\n"}, " \r\n"},
      {{std::string("\0\x1a\xff", 3)}, std::string("\0\x1a\xff", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.chunks));
    write_all(path("f"), c.chunks);
    EXPECT_EQ(read_bytes(path("f")), c.bytes);
  }
}

TEST_F(TextFileTest, WritesMoreThanABlockIntact) {
  std::string text, bytes;
  for (int i = 0; i < 50'000; ++i) {
    const std::string line =
        "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 13), '.');
    text += line + "\n";
    bytes += line + "\r\n";
  }
  write_all(path("f"), {text.substr(0, 100'001), text.substr(100'001)});
  EXPECT_EQ(read_bytes(path("f")), bytes);
}

TEST_F(TextFileTest, ReplacingAFileKeepsItsPermissionBits) {
  write_bytes(path("f"), "old content\r\n");
  ASSERT_EQ(chmod(path("f").c_str(), 0640), 0);
  write_all(path("f"), {"new\n"});
  EXPECT_EQ(read_bytes(path("f")), "new\r\n");
  EXPECT_EQ(fs::status(path("f")).permissions(), fs::perms(0640));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

TEST_F(TextFileTest, ReplacingAFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  write_bytes(path("f"), "old content\r\n");
  ASSERT_EQ(chown(path("f").c_str(), 12345, 12345), 0);
  ASSERT_EQ(chmod(path("f").c_str(), 04750), 0);
  const ino_t old_inode = stat_of(path("f")).st_ino;

  write_all(path("f"), {"new\n"});

  const struct stat st = stat_of(path("f"));
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 12345u);
  EXPECT_EQ(st.st_mode & 07777, 04750u) << "set after the owner, whose change clears set-user-ID";
  EXPECT_NE(st.st_ino, old_inode) << "replaced, not written in place";
  EXPECT_EQ(read_bytes(path("f")), "new\r\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

// A file that other links share, or whose owner the new file cannot get,
// keeps its inode: the links see the new text, the owner and the bits stay.
TEST_F(TextFileTest, AFileThatCannotBeReplacedIsWrittenInPlace) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"another hard link", [&] { fs::create_hard_link(path("f"), path("g")); }, {"f", "g"}},
      {"an owner the new file cannot get",
       [] { file_fault::inject({.owner_fixed = true}); },
       {"f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path("g"));
    write_bytes(path("f"), "old content, longer than the new\r\n");
    ASSERT_EQ(chmod(path("f").c_str(), 0640), 0);
    c.make();
    const struct stat before = stat_of(path("f"));

    TextFileWriter writer(path("f"));
    writer.write("new\n");
    writer.close();
    file_fault::clear();

    const struct stat after = stat_of(path("f"));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    for (const std::string& name : c.entries) EXPECT_EQ(read_bytes(path(name)), "new\r\n") << name;
    EXPECT_EQ(dir.entries(), c.entries) << "no temporary file left once closed";
  }
}

// In place too, the target is touched only once the new file is complete on
// disk and marked so. A copy over it that fails part-way leaves it holding
// the part copied so far, and the complete new file beside it, until a later
// write of the same file (by any of its names) completes.
TEST_F(TextFileTest, AFailedCopyInPlaceKeepsTheCompleteNewFile) {
  const std::string old = "old line 1\r\nold line 2\r\n";
  const std::string text(1000, 'n');  // one block: the new file's write, its mark, the copy's
  struct Case {
    const char* what;
    file_fault::Plan plan;
    bool target_touched;
  };
  const Case cases[] = {
      {"the new file's write", {.short_block = 1}, false},
      {"the new file's flush to disk", {.fail_sync = true}, false},
      {"the mark that the new file is complete", {.short_block = 2}, false},
      {"the copy over the target", {.short_block = 3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path("g"));
    write_bytes(path("f"), old);
    fs::create_hard_link(path("f"), path("g"));
    file_fault::inject(c.plan);
    expect_fatal(2001, path("f"), [&] { write_all(path("f"), {text}); });
    file_fault::clear();
    const std::string left = read_bytes(path("f"));
    EXPECT_EQ(read_bytes(path("g")), left);
    if (!c.target_touched) {
      EXPECT_EQ(left, old);
      EXPECT_EQ(dir.entries(), (std::vector<std::string>{"f", "g"}));
      continue;
    }
    EXPECT_TRUE(text.starts_with(left) && left.size() < text.size()) << left.size();
    const std::vector<std::string> entries = dir.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].starts_with(temporary_prefix())) << entries[0];
    EXPECT_TRUE(read_bytes(path(entries[0])).starts_with(text)) << "the whole new text";

    write_all(path("g"), {"later\n"});
    EXPECT_EQ(read_bytes(path("f")), "later\r\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"f", "g"})) << "out of date, and gone";
  }
}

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
TEST_F(TextFileTest, AKillAtAnyStepOfAWriteInPlaceLeavesTheOldOrTheNewText) {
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
TEST_F(TextFileTest, OnlyACompleteCopyIsPutBackAndOnlyOverADifferentTarget) {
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
TEST_F(TextFileTest, ASignalEndsAWriteLeavingNoNewFileButAStillNeededCopy) {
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

TEST_F(TextFileTest, ANewFileGetsTheUsualPermissions) {
  const mode_t mask = umask(022);
  write_all(path("f"), {"x\n"});
  umask(mask);
  EXPECT_EQ(fs::status(path("f")).permissions(), fs::perms(0644));
}

TEST_F(TextFileTest, ASymbolicLinkIsFollowedAndTheFileItNamesReplaced) {
  fs::create_directory(path("sub"));
  write_bytes(path("sub/real"), "old\r\n");
  fs::create_symlink("real", path("sub/link"));   // relative to the link's directory
  fs::create_symlink("sub/link", path("outer"));  // a link to a link
  fs::create_symlink("sub/none", path("dangling"));

  write_all(path("outer"), {"new\n"});
  write_all(path("dangling"), {"made\n"});

  EXPECT_TRUE(fs::is_symlink(path("outer")));
  EXPECT_TRUE(fs::is_symlink(path("sub/link")));
  EXPECT_EQ(read_bytes(path("sub/real")), "new\r\n");
  EXPECT_EQ(read_bytes(path("sub/none")), "made\r\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dangling", "outer", "sub"}));
}

// A pipe, a device or a socket is neither read nor written, and nothing
// waits on it: a pipe without a reader or writer would hold the program.
TEST_F(TextFileTest, OnlyRegularFilesAreReadOrWritten) {
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  for (const std::string& name :
       {path("pipe"), std::string("/dev/null"), std::string("/dev/full")}) {
    SCOPED_TRACE(name);
    const auto not_regular = [&](auto&& action) {
      if (const auto e = fatal_error(action)) {
        EXPECT_EQ(e->number(), 1027);
        EXPECT_EQ(cp866_to_utf8(e->reason()), "это не обычный файл");
      }
    };
    not_regular([&] { readable_file_exists(name); });
    not_regular([&] { TextFileReader reader(name); });
    not_regular([&] { LineBlockReader reader(name); });
    not_regular([&] { TextFileWriter writer(name); });
  }
  EXPECT_TRUE(fs::is_fifo(path("pipe"))) << "left as it was";
}

TEST_F(TextFileTest, ANameThatCannotBeCreatedIsError1027) {
  fs::create_directory(path("sub"));
  fs::create_symlink("loop", path("loop"));
  for (const std::string& name :
       {path("missing/f"), path("sub"), path("sub/"), std::string(), path("loop")}) {
    SCOPED_TRACE(name);
    expect_fatal(1027, name, [&] { TextFileWriter writer(name); });
  }
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"loop", "sub"}));
  EXPECT_TRUE(fs::is_empty(path("sub")));
}

TEST_F(TextFileTest, AWriteProtectedFileIsError1027AndStaysAsItWas) {
  write_bytes(path("f"), "old\r\n");
  file_fault::write_protect(path("f"));
  expect_fatal(1027, path("f"), [&] { TextFileWriter writer(path("f")); });
  EXPECT_EQ(read_bytes(path("f")), "old\r\n");
}

// Each failure says why, as the system did at the moment of failure.
TEST_F(TextFileTest, AFailureToOpenCreateOrWriteGivesItsReason) {
  write_bytes(path("f"), "old\r\n");
  fs::create_directory(path("sub"));
  struct Case {
    const char* what;
    std::function<void()> fault;
    std::function<void()> action;
    int number;
    std::string reason;
  };
  const auto save = [&](const std::string& name) { return [=] { write_all(name, {"new\n"}); }; };
  const auto load = [&](const std::string& name) { return [=] { read_all(name); }; };
  const Case cases[] = {
      {"a write-protected file", [&] { file_fault::write_protect(path("f")); }, save(path("f")),
       1027, "нет прав доступа"},
      {"a read-protected file", [&] { file_fault::read_protect(path("f")); }, load(path("f")), 1027,
       "нет прав доступа"},
      {"a full disk", [] { file_fault::inject({.short_block = 1}); }, save(path("f")), 2001,
       "нет места на диске"},
      {"a directory without write permission",
       [] { file_fault::inject({.directory_write_protected = true}); }, save(path("f")), 1027,
       "нет прав доступа"},
      {"a missing directory", [] {}, save(path("missing/f")), 1027,
       "нет такого файла или каталога"},
      {"a missing file", [] {}, load(path("missing")), 1027, "нет такого файла или каталога"},
      {"a directory saved to", [] {}, save(path("sub")), 1027, "это каталог"},
      {"a directory read", [] {}, load(path("sub")), 1027, "это каталог"},
      {"a broken disk", [] { file_fault::inject({.fail_sync = true}); }, save(path("f")), 2001,
       "ошибка ввода-вывода"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.fault();
    const std::optional<FatalError> e = fatal_error(c.action);
    file_fault::clear();
    if (!e) continue;
    EXPECT_EQ(e->number(), c.number);
    EXPECT_EQ(cp866_to_utf8(e->reason()), c.reason);
    EXPECT_EQ(read_bytes(path("f")), "old\r\n");
  }
}

// A link of another user in a directory that is not theirs is not
// followed (an attacker's link to a file the program would then replace);
// the user's own links, and the directory owner's, are.
TEST_F(TextFileTest, OnlyTrustedSymbolicLinksAreFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user takes root";
  write_bytes(path("target"), "old\r\n");
  ASSERT_EQ(symlink("target", path("own").c_str()), 0);
  ASSERT_EQ(symlink("target", path("planted").c_str()), 0);
  ASSERT_EQ(lchown(path("planted").c_str(), 12345, 12345), 0);

  write_all(path("own"), {"new\n"});
  EXPECT_EQ(read_bytes(path("target")), "new\r\n") << "the user's own link is followed";

  const auto refused = [&](auto&& action) {
    if (const auto e = fatal_error(action)) {
      EXPECT_EQ(e->number(), 1027);
      EXPECT_EQ(cp866_to_utf8(e->reason()), "ссылка чужого пользователя");
    }
  };
  refused([&] { write_all(path("planted"), {"x\n"}); });
  refused([&] { readable_file_exists(path("planted")); });
  refused([&] { TextFileReader reader(path("planted")); });
  EXPECT_EQ(read_bytes(path("target")), "new\r\n");

  // In a directory of that user, that user's link is theirs to plant.
  ASSERT_EQ(chown(dir.path().c_str(), 12345, 12345), 0);
  write_all(path("planted"), {"theirs\n"});
  EXPECT_EQ(read_bytes(path("target")), "theirs\r\n");
  ASSERT_EQ(chown(dir.path().c_str(), 0, 0), 0);
}

// A save killed on its way leaves its temporary file; the next start
// removes those whose writer has ended, and no others. A writer holds its
// file's lock while it lives; a process number tells nothing, as a killed
// process not yet reaped still has one, and so does one that got the number
// of an ended process.
TEST_F(TextFileTest, LeftoversOfEndedSavesAreRemoved) {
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

// Writes that fail part-way, and an unfinished writer: the old file stays
// byte for byte and no temporary file remains.
TEST_F(TextFileTest, AFailedWriteLeavesTheOldFileAsItWas) {
  const std::string old = "old line 1\r\nold line 2\r\n";
  const std::string text(4'800'000, 'n');  // five blocks of 1 MiB, the last not full
  struct Case {
    const char* what;
    file_fault::Plan plan;
  };
  const Case cases[] = {
      {"the first block", {1, false}},
      {"a middle block", {3, false}},
      {"the last block, at close", {5, false}},
      {"the flush to disk", {0, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path("f"), old);
    file_fault::inject(c.plan);
    expect_fatal(2001, path("f"), [&] { write_all(path("f"), {text}); });
    file_fault::clear();
    EXPECT_EQ(read_bytes(path("f")), old);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
  }

  file_fault::inject({1, false});
  expect_fatal(2001, path("new"), [&] { write_all(path("new"), {text}); });
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"}) << "a failed new file is not left behind";
}

TEST_F(TextFileTest, AWriterNotClosedLeavesTheOldFileAsItWas) {
  write_bytes(path("f"), "old\r\n");
  {
    TextFileWriter writer(path("f"));
    writer.write(std::string(40'000, 'x'));
  }
  EXPECT_EQ(read_bytes(path("f")), "old\r\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

// Blocks of whole lines: each ends after a line feed but the file's last,
// and a block without any line feed is one line too long for the reader.
TEST_F(TextFileTest, BlocksHoldWholeLines) {
  const std::size_t block = TextFileReader::max_line_length + 2;
  const std::string line = std::string(30'000, 'x') + "\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::size_t> blocks;  // their lengths
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"one line without a line feed", "abc", {3}},
      {"lines that fill more than a block", line + line + "tail", {line.size(), line.size() + 4}},
      {"a line longer than a block", std::string(block + 10, 'y') + "\n", {block, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path("f"), c.bytes);
    LineBlockReader reader(path("f"), 1);  // the smallest block there is
    std::vector<std::size_t> lengths;
    while (const std::optional<std::string_view> b = reader.next_block(0))
      lengths.push_back(b->size());
    EXPECT_EQ(lengths, c.blocks);
  }
}

}  // namespace
}  // namespace avto
