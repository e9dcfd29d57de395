#include "files/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "file_fixture.h"
#include "files/line_block_reader.h"
#include "files/text_file_reader.h"
#include "files/text_file_writer.h"
#include "support/fatal.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "system/cp866.h"

namespace avto {
namespace {

namespace fs = std::filesystem;
using test::fatal_error;
using test::read_bytes;
using test::write_bytes;

class RegularFileTest : public test::FileFixture {};

// Absent is only a name that does not exist (used exactly as given: nothing
// trimmed, no case changed); a file that is there but cannot be read is an
// error with its reason.
TEST_F(RegularFileTest, ReadableFileExistsTellsAbsentFromUnreadable) {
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

// A pipe, a device or a socket is neither read nor written, and nothing
// waits on it: a pipe without a reader or writer would hold the program.
TEST_F(RegularFileTest, OnlyRegularFilesAreReadOrWritten) {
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

// A link of another user in a directory that is not theirs is not
// followed (an attacker's link to a file the program would then replace);
// the user's own links, and the directory owner's, are.
TEST_F(RegularFileTest, OnlyTrustedSymbolicLinksAreFollowed) {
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

}  // namespace
}  // namespace avto
