#include "files/read_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_fixture.h"
#include "files/byte_file.h"
#include "files/file_descriptor.h"
#include "files/line_block_reader.h"
#include "files/text_file_reader.h"
#include "support/allocation_faults.h"
#include "support/files.h"

namespace avto {
namespace {

using test::write_bytes;

class ReadBufferTest : public test::FileFixture {};

// What a buffer holds once it has read `fd` until it is full or at the end.
std::string read_until_full(ReadBuffer& buffer, int fd) {
  while (!buffer.full() && buffer.read_more(fd) > 0) {
  }
  return std::string(buffer.unread());
}

// Made for a file of ten bytes, the buffer takes in all that the file holds
// once it has grown, up to the most room it may have; what is taken from its
// front makes room for the rest.
TEST_F(ReadBufferTest, TheRoomGrowsWithTheFileUpToItsMost) {
  std::string bytes;
  for (int i = 0; bytes.size() < 50'000; ++i) bytes += std::to_string(i) + " ";
  bytes.resize(50'000);
  struct Case {
    std::size_t most;
    std::vector<std::size_t> fills;  // the lengths of what each fill holds
  };
  const Case cases[] = {{100'000, {50'000}}, {20'000, {20'000, 20'000, 10'000}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.most);
    write_bytes(path("f"), bytes.substr(0, 10));
    const FileDescriptor fd(::open(path("f").c_str(), O_RDONLY | O_CLOEXEC));
    ReadBuffer buffer(fd.get(), c.most);
    append_bytes(path("f"), bytes.substr(10));
    std::string read;
    std::vector<std::size_t> fills;
    for (std::string fill; !(fill = read_until_full(buffer, fd.get())).empty();) {
      fills.push_back(fill.size());
      read += fill;
      buffer.take(fill.size());
    }
    EXPECT_EQ(fills, c.fills);
    EXPECT_TRUE(read == bytes) << read.size() << " bytes read";
  }
}

// Runs `read` while no allocation of `bytes` or more can succeed; none when
// one was tried.
std::optional<std::string> read_with_allocations_below(std::size_t bytes,
                                                       const std::function<std::string()>& read) {
  struct Clear {
    ~Clear() { allocation_fault::clear(); }
  } clear;
  allocation_fault::fail_from(bytes);
  try {
    return read();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// Every reader reads a small file in room of about its size, not in the
// most room its blocks may take (16 MiB for the loader's): with no
// allocation of 64 KiB possible, a file of one line still reads.
TEST_F(ReadBufferTest, EveryReaderReadsASmallFileInLittleRoom) {
  write_bytes(path("f"), "avto\r\n");
  const std::string file = path("f");
  struct Case {
    const char* what;
    std::function<std::string()> read;
    std::string read_back;
  };
  const Case cases[] = {
      {"in lines",
       [&] {
         TextFileReader reader(file);
         std::string lines;
         while (const std::optional<std::string_view> line = reader.next_line()) lines += *line;
         return lines;
       },
       "avto"},
      {"in blocks of lines",
       [&] {
         LineBlockReader reader(file);
         std::string blocks;
         while (const std::optional<std::string_view> block = reader.next_block(0))
           blocks += *block;
         return blocks;
       },
       "avto\r\n"},
      {"byte for byte",
       [&] {
         std::string bytes;
         read_file_blocks(file, [&](std::string_view block) {
           bytes += block;
           return true;
         });
         return bytes;
       },
       "avto\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_with_allocations_below(64 * 1024, c.read), c.read_back);
  }
}

}  // namespace
}  // namespace avto
