#include "files/line_block_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_fixture.h"
#include "files/text_line.h"
#include "support/files.h"

namespace avto {
namespace {

using test::write_bytes;

class LineBlockReaderTest : public test::FileFixture {};

// Blocks of whole lines: each ends after a line feed but the file's last,
// and a block without any line feed is one line too long for the reader.
TEST_F(LineBlockReaderTest, BlocksHoldWholeLines) {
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
