#include "files/line_block_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_fixture.h"
#include "files/text_file_reader.h"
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

// The blocks of a file read whole, as strings.
std::vector<std::string> blocks_of(LineBlockReader& reader) {
  std::vector<std::string> blocks;
  while (const std::optional<std::string_view> b = reader.next_block(0)) blocks.emplace_back(*b);
  return blocks;
}

// A block is as long as the block size allows, or the rest of the file,
// whatever room the file's size called for when it was opened.
TEST_F(LineBlockReaderTest, ABlockIsTheRestOfTheFileUpToTheBlockSize) {
  const std::size_t most = max_text_line_length + 2;  // the block of block size 1
  const std::string longest = std::string(max_text_line_length, 'x') + "\r\n";
  std::string lines;
  while (lines.size() < 300'000) lines += "avto(" + std::to_string(lines.size()) + ")\r\n";
  struct Case {
    const char* what;
    std::size_t block_size;
    std::string bytes;
    std::vector<std::size_t> blocks;  // their lengths
  };
  const Case cases[] = {
      {"empty, with the usual block", LineBlockReader::block_size, "", {}},
      {"one line, with the usual block", LineBlockReader::block_size, "abc\r\n", {5}},
      {"more than a small room, with the usual block",
       LineBlockReader::block_size,
       lines,
       {lines.size()}},
      {"the longest line: a whole block", 1, longest, {most}},
      {"a byte less than a block", 1, longest.substr(1), {most - 1}},
      {"a byte more than a block", 1, longest + "y", {most, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path("f"), c.bytes);
    LineBlockReader reader(path("f"), c.block_size);
    std::vector<std::size_t> lengths;
    for (const std::string& block : blocks_of(reader)) lengths.push_back(block.size());
    EXPECT_EQ(lengths, c.blocks);
  }
}

// A file that holds more than it did when it was opened - it grew before the
// first block was read, or after it - is read to its end in the blocks a
// reader opened on the grown file cuts.
TEST_F(LineBlockReaderTest, AFileThatGrowsWhileItIsReadIsCutAsIfReadWhole) {
  std::string large;  // more than a block
  while (large.size() < 50'000) large += "first " + std::to_string(large.size()) + "\r\n";
  std::string more = std::string(max_text_line_length, 'z') + "\r\n";
  for (int i = 0; more.size() < 300'000; ++i)
    more += std::string(static_cast<std::size_t>(i % 307), 'm') + std::to_string(i) + "\n";
  more += std::string(max_text_line_length + 10, 'w') + "\r\ntail";  // one line too long
  struct Case {
    const char* what;
    std::string first;
    int read_before;  // blocks
  };
  const Case cases[] = {
      {"a small file grown before its first block", "a\r\n", 0},
      {"a large file grown before its first block", large, 0},
      {"a large file grown after its first block", large, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path("f"), c.first);
    LineBlockReader growing(path("f"), 1);
    std::vector<std::string> blocks;
    for (int i = 0; i < c.read_before; ++i) blocks.emplace_back(growing.next_block(0).value());
    append_bytes(path("f"), more);
    for (std::string& block : blocks_of(growing)) blocks.push_back(std::move(block));

    LineBlockReader whole(path("f"), 1);
    const std::vector<std::string> expected = blocks_of(whole);
    EXPECT_GT(expected.size(), 7u) << "the block size cuts the file";
    EXPECT_TRUE(blocks == expected) << blocks.size() << " blocks, not " << expected.size();
  }
}

}  // namespace
}  // namespace avto
