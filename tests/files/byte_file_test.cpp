#include "files/byte_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fatal.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "system/cp866.h"
#include "system/fatal_error.h"

namespace avto {
namespace {

using test::fatal_error;
using test::read_bytes;
using test::write_bytes;
namespace fs = std::filesystem;

class ByteFileTest : public ::testing::Test {
 protected:
  ~ByteFileTest() override { file_fault::clear(); }

  std::string path(const std::string& name) const { return (dir.path() / name).string(); }

  test::TempDir dir{"byte_file_test"};
};

// What another process reads from the FIFO `name` while `write` runs, up to
// the end of the writing; the FIFO is made for it.
std::string read_from_fifo(const std::string& name, const std::function<void()>& write) {
  EXPECT_EQ(::mkfifo(name.c_str(), 0600), 0) << name;
  std::string read;
  std::thread reader([&] {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    char block[4096];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
      read.append(block, static_cast<std::size_t>(n));
    ::close(fd);
  });
  try {
    write();
  } catch (...) {
    reader.join();
    throw;
  }
  reader.join();
  return read;
}

// What `write` puts on standard output while it is the file `name`, opened
// to append as a shell's >> opens it.
std::string written_to_standard_output(const std::string& name,
                                       const std::function<void()>& write) {
  const int file = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(file, STDOUT_FILENO);
  write();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(file);
  return read_bytes(name);
}

ino_t inode_of(const std::string& name) {
  struct stat st {};
  EXPECT_EQ(::stat(name.c_str(), &st), 0) << name;
  return st.st_ino;
}

// Bytes of every value, CR and LF among them, over several blocks.
std::string every_byte_many_times() {
  std::string bytes;
  for (int i = 0; i < 1000; ++i)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

TEST_F(ByteFileTest, ReadsEveryByteInOrderUntilTheReaderStops) {
  const std::string bytes = every_byte_many_times();
  write_bytes(path("f"), bytes);
  std::string read;
  int blocks = 0;
  read_file_blocks(path("f"), [&](std::string_view block) {
    read += block;
    ++blocks;
    return true;
  });
  EXPECT_EQ(read, bytes);
  EXPECT_GT(blocks, 1);

  int taken = 0;
  read_file_blocks(path("f"), [&](std::string_view) { return ++taken < 2; });
  EXPECT_EQ(taken, 2) << "no block after the reader said stop";
}

TEST_F(ByteFileTest, WritesEveryByteAsItIsOverAnOlderFile) {
  write_bytes(path("f"), std::string(500'000, 'x'));
  const std::string bytes = every_byte_many_times();
  ByteOutput output(path("f"));
  output.write(bytes.substr(0, 1000));
  output.write(bytes.substr(1000));
  output.close();
  EXPECT_EQ(read_bytes(path("f")), bytes);
}

// As a save: the new file replaces the old one only once it is complete.
TEST_F(ByteFileTest, AnOutputNotClosedOrFailedLeavesTheOldFileAndNothingElse) {
  const std::string old = every_byte_many_times();
  write_bytes(path("f"), old);
  {
    ByteOutput output(path("f"));
    output.write(std::string(3'000'000, 'x'));  // some of it written to disk already
  }
  EXPECT_EQ(read_bytes(path("f")), old);
  file_fault::inject({.short_block = 2});
  EXPECT_TRUE(fatal_error([&] {
    ByteOutput output(path("f"));
    output.write(std::string(3'000'000, 'x'));
    output.close();
  }));
  file_fault::clear();
  EXPECT_EQ(read_bytes(path("f")), old);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

// A FIFO and a device take the bytes as they come: nothing is made beside
// them, nothing replaces them, and what keeps nothing has nothing to flush.
TEST_F(ByteFileTest, AFifoOrADeviceIsWrittenStraightThrough) {
  const std::string bytes = every_byte_many_times();  // more than a FIFO holds
  const auto write = [&](const std::string& name) {
    ByteOutput output(name);
    output.write(bytes.substr(0, 1000));
    output.write(bytes.substr(1000));
    output.close();
  };
  EXPECT_EQ(read_from_fifo(path("fifo"), [&] { write(path("fifo")); }), bytes);
  EXPECT_TRUE(fs::is_fifo(path("fifo")));
  write("/dev/null");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"fifo"});
}

// "-" is standard output, and so is a name of the file it goes to, which
// is then written through it: appended to, as the shell opened it, and not
// replaced.
TEST_F(ByteFileTest, DashAndTheNameOfStandardOutputAreStandardOutput) {
  for (const std::string name : {"", "-", "/dev/stdout", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    write_bytes(path("out"), "before,");
    const ino_t inode = inode_of(path("out"));
    const std::string out = written_to_standard_output(path("out"), [&] {
      ByteOutput output(name);
      output.write("after");
      output.close();
    });
    EXPECT_EQ(out, "before,after");
    EXPECT_EQ(inode_of(path("out")), inode) << "replaced";
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
  }
}

TEST_F(ByteFileTest, EachFailureIsItsErrorAboutTheFileWithTheReason) {
  std::filesystem::create_directory(path("sub"));
  write_bytes(path("f"), "old");
  struct Case {
    const char* what;
    std::function<void()> fault;
    std::function<void()> action;
    int number;
    std::string file;
    std::string reason;
  };
  const auto read = [&](const std::string& name) {
    return [=] { read_file_blocks(name, [](std::string_view) { return true; }); };
  };
  const auto write = [&](const std::string& name) {
    return [=] {
      ByteOutput output(name);
      output.write("new");
      output.close();
    };
  };
  const auto write_to_fifo = [&](const std::string& name) {
    return [=] { EXPECT_EQ(read_from_fifo(name, write(name)), "new"); };
  };
  const Case cases[] = {
      {"a missing file read", [] {}, read(path("none")), 1027, path("none"),
       "нет такого файла или каталога"},
      {"a directory read", [] {}, read(path("sub")), 1027, path("sub"), "это каталог"},
      {"a read-protected file", [&] { file_fault::read_protect(path("f")); }, read(path("f")), 1027,
       path("f"), "нет прав доступа"},
      {"a directory written", [] {}, write(path("sub")), 1027, path("sub"), "это каталог"},
      {"a write-protected file", [&] { file_fault::write_protect(path("f")); }, write(path("f")),
       1027, path("f"), "нет прав доступа"},
      {"a full disk", [] { file_fault::inject({.short_block = 1}); }, write(path("g")), 2001,
       path("g"), "нет места на диске"},
      {"a device that takes nothing", [] {}, write("/dev/full"), 2001, "/dev/full",
       "нет места на диске"},
      {"a broken disk behind a FIFO", [&] { file_fault::inject({.fail_sync = true}); },
       write_to_fifo(path("fifo")), 2001, path("fifo"), "ошибка ввода-вывода"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.fault();
    const std::optional<FatalError> e = fatal_error(c.action);
    file_fault::clear();
    if (!e) continue;
    EXPECT_EQ(e->number(), c.number);
    EXPECT_EQ(e->file_name(), c.file);
    EXPECT_EQ(cp866_to_utf8(e->reason()), c.reason);
  }
  EXPECT_EQ(read_bytes(path("f")), "old");
}

}  // namespace
}  // namespace avto
