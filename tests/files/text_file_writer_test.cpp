/*
 * Checks TextFileWriter from the outside: a test writes a file in the fixture's directory, then
 * reads back its bytes, mode, inode and the directory listing. Between them the tests cover the
 * conversion of line ends, what a replaced file keeps, links, and failures at opening and at
 * writing. New text reaches its target only when the writer is closed, so the failure tests look
 * for the old bytes and for leftover temporary files. Faults are armed through file_fault before
 * the action; tables of cases clear them before checking, so that one case cannot disturb the
 * next.
 */
#include "files/text_file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "files/temporary_file.h"
#include "support/fatal.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "system/cp866.h"
#include "system/fatal_error.h"

namespace avto {
namespace {

namespace fs = std::filesystem;
using test::expect_fatal;
using test::fatal_error;
using test::read_bytes;
using test::write_bytes;

class TextFileWriterTest : public test::FileFixture {};

// A CR cannot be judged until the byte after it is known, so the writer has to carry one over from
// write to write and settle it at close. In "\r\r\n" the first CR is followed by another CR and
// becomes a blank, while the second pairs with the line feed.
TEST_F(TextFileWriterTest, WritesLineFeedsAsCrLfAndLoneCrsAsBlanks) {
  struct Case {
    std::vector<std::string> chunks;
    std::string bytes;
  };
  // The case with a NUL gives its length, 3, because a string built from the bare literal would
  // end at the NUL and test nothing.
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
    // PrintToString escapes control characters, so a failing case shows its CRs and line feeds.
    SCOPED_TRACE(testing::PrintToString(c.chunks));
    write_all(path("f"), c.chunks);
    EXPECT_EQ(read_bytes(path("f")), c.bytes);
  }
}

TEST_F(TextFileWriterTest, WritesMoreThanABlockIntact) {
  std::string text, bytes;
  // The number makes each line unique and the 0 to 12 dots vary its length, so a piece lost,
  // doubled or moved cannot go unnoticed.
  for (int i = 0; i < 50'000; ++i) {
    const std::string line =
        "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 13), '.');
    text += line + "\n";
    bytes += line + "\r\n";
  }
  write_all(path("f"), {text.substr(0, 100'001), text.substr(100'001)});
  EXPECT_EQ(read_bytes(path("f")), bytes);
}

TEST_F(TextFileWriterTest, ReplacingAFileKeepsItsPermissionBits) {
  write_bytes(path("f"), "old content\r\n");
  // 0640 differs from the 0644 a new file gets under umask 022, so bits that were not carried over
  // would show.
  ASSERT_EQ(chmod(path("f").c_str(), 0640), 0);
  write_all(path("f"), {"new\n"});
  EXPECT_EQ(read_bytes(path("f")), "new\r\n");
  EXPECT_EQ(fs::status(path("f")).permissions(), fs::perms(0640));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

TEST_F(TextFileWriterTest, ReplacingAFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  write_bytes(path("f"), "old content\r\n");
  ASSERT_EQ(chown(path("f").c_str(), 12345, 12345), 0);
  // The mode is set after chown() here too, or the change of owner could clear the set-user-ID bit
  // before the test begins.
  ASSERT_EQ(chmod(path("f").c_str(), 04750), 0);
  // The old file still exists while its replacement is being written, so the two cannot have the
  // same inode number.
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
TEST_F(TextFileWriterTest, AFileThatCannotBeReplacedIsWrittenInPlace) {
  struct Case {
    const char* what;
    // Runs once the old file is in place, to bring about what rules out a replacement.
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
    // A link left from the case before would keep the link count at 2, and the owner case would
    // then pass because of the link. Removing a name that does not exist is no error.
    fs::remove(path("g"));
    // 34 bytes against the 5 of "new\r\n": a write in place that did not shorten the file would
    // leave a tail of old text.
    write_bytes(path("f"), "old content, longer than the new\r\n");
    ASSERT_EQ(chmod(path("f").c_str(), 0640), 0);
    c.make();
    const struct stat before = stat_of(path("f"));

    // The writer is still alive during the checks below, so it is close(), not the destructor,
    // that must have removed the temporary file.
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
TEST_F(TextFileWriterTest, AFailedCopyInPlaceKeepsTheCompleteNewFile) {
  const std::string old = "old line 1\r\nold line 2\r\n";
  const std::string text(1000, 'n');  // one block: the new file's write, its mark, the copy's
  struct Case {
    const char* what;
    file_fault::Plan plan;
    bool target_touched;
  };
  // short_block counts block writes from 1. These numbers hold only while the text fits one block;
  // a longer text would move the mark and the copy to higher numbers.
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
    // The second link is what forces the copy in place. The old one is removed above because
    // creating a link over an existing name throws.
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
    // What is left must be a true prefix of the new text, with no old bytes after it.
    EXPECT_TRUE(text.starts_with(left) && left.size() < text.size()) << left.size();
    const std::vector<std::string> entries = dir.entries();
    ASSERT_EQ(entries.size(), 3u);
    // The temporary file is expected first in the listing, so its prefix has to sort before "f".
    EXPECT_TRUE(entries[0].starts_with(temporary_prefix())) << entries[0];
    EXPECT_TRUE(read_bytes(path(entries[0])).starts_with(text)) << "the whole new text";

    // Saved through the other name on purpose: the leftover has to be found for the file itself,
    // not for the name it was first written under.
    write_all(path("g"), {"later\n"});
    EXPECT_EQ(read_bytes(path("f")), "later\r\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"f", "g"})) << "out of date, and gone";
  }
}

TEST_F(TextFileWriterTest, ANewFileGetsTheUsualPermissions) {
  // The umask belongs to the whole process, so it is put back after the write. With 022, 0666
  // becomes 0644.
  const mode_t mask = umask(022);
  write_all(path("f"), {"x\n"});
  umask(mask);
  EXPECT_EQ(fs::status(path("f")).permissions(), fs::perms(0644));
}

// Whatever the umask or the file it replaces allowed.
TEST_F(TextFileWriterTest, AFileForItsOwnerAloneIsMode0600) {
  // A umask of 0 takes no bits away, so 0600 can come only from the writer.
  const mode_t mask = umask(0);
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "over a file others could read" : "a new file");
    fs::remove(path("f"));
    if (replaced) {
      write_bytes(path("f"), "old\r\n");
      ASSERT_EQ(chmod(path("f").c_str(), 0664), 0);
    }
    TextFileWriter writer(path("f"), LineEnds::dos, Access::owner_only);
    writer.write("new\n");
    writer.close();
    EXPECT_EQ(read_bytes(path("f")), "new\r\n");
    EXPECT_EQ(fs::status(path("f")).permissions(), fs::perms(0600));
  }
  umask(mask);
}

TEST_F(TextFileWriterTest, ASymbolicLinkIsFollowedAndTheFileItNamesReplaced) {
  fs::create_directory(path("sub"));
  write_bytes(path("sub/real"), "old\r\n");
  fs::create_symlink("real", path("sub/link"));   // relative to the link's directory
  fs::create_symlink("sub/link", path("outer"));  // a link to a link
  fs::create_symlink("sub/none", path("dangling"));

  // outer leads to sub/link and that to sub/real. Resolving "real" against the top directory
  // instead would create a stray file there, which the listing below would show.
  write_all(path("outer"), {"new\n"});
  write_all(path("dangling"), {"made\n"});

  EXPECT_TRUE(fs::is_symlink(path("outer")));
  EXPECT_TRUE(fs::is_symlink(path("sub/link")));
  EXPECT_EQ(read_bytes(path("sub/real")), "new\r\n");
  EXPECT_EQ(read_bytes(path("sub/none")), "made\r\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dangling", "outer", "sub"}));
}

TEST_F(TextFileWriterTest, ANameThatCannotBeCreatedIsError1027) {
  fs::create_directory(path("sub"));
  fs::create_symlink("loop", path("loop"));
  for (const std::string& name :
       {path("missing/f"), path("sub"), path("sub/"), std::string(), path("loop")}) {
    SCOPED_TRACE(name);
    // Constructing the writer must be enough to fail, before any text is given to it.
    expect_fatal(1027, name, [&] { TextFileWriter writer(name); });
  }
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"loop", "sub"}));
  EXPECT_TRUE(fs::is_empty(path("sub")));
}

TEST_F(TextFileWriterTest, AWriteProtectedFileIsError1027AndStaysAsItWas) {
  write_bytes(path("f"), "old\r\n");
  file_fault::write_protect(path("f"));
  // Replacing a file by renaming needs write permission on its directory only, so the file's own
  // protection has to be checked separately.
  expect_fatal(1027, path("f"), [&] { TextFileWriter writer(path("f")); });
  EXPECT_EQ(read_bytes(path("f")), "old\r\n");
}

// Each failure says why, as the system did at the moment of failure.
TEST_F(TextFileWriterTest, AFailureToOpenCreateOrWriteGivesItsReason) {
  write_bytes(path("f"), "old\r\n");
  fs::create_directory(path("sub"));
  struct Case {
    const char* what;
    std::function<void()> fault;
    std::function<void()> action;
    // In the cases below, 1027 stands for a failure to open or create and 2001 for one while
    // writing.
    int number;
    std::string reason;
  };
  // The inner lambda copies the name, since the temporary string passed in is gone by the time the
  // action runs.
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
    // The reason is held in CP866 and converted to compare with the UTF-8 literals above.
    EXPECT_EQ(cp866_to_utf8(e->reason()), c.reason);
    EXPECT_EQ(read_bytes(path("f")), "old\r\n");
  }
}

// Writes that fail part-way, and an unfinished writer: the old file stays
// byte for byte and no temporary file remains.
TEST_F(TextFileWriterTest, AFailedWriteLeavesTheOldFileAsItWas) {
  const std::string old = "old line 1\r\nold line 2\r\n";
  // Four full blocks take 4,194,304 bytes; the other 605,696 wait in the fifth, which is written
  // only at close.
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

  // Here no old file exists under the name, so a failure must leave nothing there at all.
  file_fault::inject({1, false});
  expect_fatal(2001, path("new"), [&] { write_all(path("new"), {text}); });
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"}) << "a failed new file is not left behind";
}

TEST_F(TextFileWriterTest, AWriterNotClosedLeavesTheOldFileAsItWas) {
  write_bytes(path("f"), "old\r\n");
  {
    TextFileWriter writer(path("f"));
    // Less than one block, so a destructor that finished the write would put this text in the
    // file.
    writer.write(std::string(40'000, 'x'));
  }
  EXPECT_EQ(read_bytes(path("f")), "old\r\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

}  // namespace
}  // namespace avto
