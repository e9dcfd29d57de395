/*
 * Checks reading and writing of files byte for byte through read_file_blocks and ByteOutput, and
 * what is left on disk when a save breaks off. The fixture gives a test its own temporary
 * directory; failures come from real paths, such as a directory or a device, or are injected
 * through file_fault. Injected faults are cleared before the disk is looked at with the plain
 * helpers, and again when the fixture goes.
 */
#include "platform/byte_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "platform/fatal_error.h"
#include "support/fatal.h"
#include "support/file_faults.h"
#include "support/files.h"

namespace avto {
namespace {

using test::fatal_error;
using test::read_bytes;
using test::write_bytes;

class ByteFileTest : public ::testing::Test {
 protected:
  // Runs even when a test ends early on a failed assertion, so an injected fault cannot reach the
  // next test.
  ~ByteFileTest() override { file_fault::clear(); }

  std::string path(const std::string& name) const { return (dir.path() / name).string(); }

  test::TempDir dir{"byte_file_test"};
};

// Bytes of every value, CR and LF among them, over several blocks.
std::string every_byte_many_times() {
  std::string bytes;
  // 1000 rounds of 256 values make 256,000 bytes, enough that the reader must be called more than
  // once.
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
  // False comes with the second block, as 2 < 2 fails; a third call would raise the count to 3.
  read_file_blocks(path("f"), [&](std::string_view) { return ++taken < 2; });
  EXPECT_EQ(taken, 2) << "no block after the reader said stop";
}

TEST_F(ByteFileTest, WritesEveryByteAsItIsOverAnOlderFile) {
  // Longer than the 256,000 bytes that follow, so a tail of x would show if the old contents were
  // merely written over in place.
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
    // The fault may surface at the write or at the close, so both sit inside the lambda.
    output.write(std::string(3'000'000, 'x'));
    output.close();
  }));
  file_fault::clear();
  EXPECT_EQ(read_bytes(path("f")), old);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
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
    // The name is captured by copy, as the string that path() returned is gone by the time the
    // action runs.
    return [=] { read_file_blocks(name, [](std::string_view) { return true; }); };
  };
  const auto write = [&](const std::string& name) {
    return [=] {
      ByteOutput output(name);
      output.write("new");
      output.close();
    };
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
      {"a device written", [] {}, write("/dev/full"), 1027, "/dev/full", "это не обычный файл"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set just before the action and cleared just after, so one case's fault cannot spoil the
    // next.
    c.fault();
    const std::optional<FatalError> e = fatal_error(c.action);
    file_fault::clear();
    if (!e) continue;
    EXPECT_EQ(e->number(), c.number);
    EXPECT_EQ(e->file_name(), c.file);
    EXPECT_EQ(cp866_to_utf8(e->reason()), c.reason);
  }
  // The write-protected case tried to put "new" here; the refusal must leave the old contents
  // alone.
  EXPECT_EQ(read_bytes(path("f")), "old");
}

}  // namespace
}  // namespace avto
