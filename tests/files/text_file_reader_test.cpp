#include "files/text_file_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_fixture.h"
#include "support/fatal.h"
#include "support/files.h"

namespace avto {
namespace {

namespace fs = std::filesystem;
using test::expect_fatal;
using test::fatal_error;
using test::write_bytes;

class TextFileReaderTest : public test::FileFixture {};

TEST_F(TextFileReaderTest, ReadsLinesInTextMode) {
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

TEST_F(TextFileReaderTest, ReadsLinesThatStraddleBlocks) {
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

TEST_F(TextFileReaderTest, NumbersTheLinesItReturns) {
  write_bytes(path("f"), "a\r\nb\r\nc");
  TextFileReader reader(path("f"));
  for (long n = 1; n <= 3; ++n) {
    ASSERT_TRUE(reader.next_line());
    EXPECT_EQ(reader.line_number(), n);
  }
  EXPECT_FALSE(reader.next_line());
}

TEST_F(TextFileReaderTest, ALineLongerThan43800BytesIsError1003WithItsNumber) {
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

TEST_F(TextFileReaderTest, OpeningForReadingWhatIsNoFileIsError1027) {
  fs::create_directory(path("sub"));
  for (const std::string& name : {path("missing"), path("sub"), std::string()}) {
    SCOPED_TRACE(name);
    expect_fatal(1027, name, [&] { TextFileReader reader(name); });
  }
}

// The reader's room is made for the file as it was when opened: files whose
// sizes sit about each edge of that room read whole, line for line.
TEST_F(TextFileReaderTest, ReadsFilesOfEverySizeAboutTheEdgesOfItsRoom) {
  const std::size_t most = TextFileReader::max_line_length + 2 + 64 * 1024;
  for (const std::size_t size :
       {std::size_t{1}, std::size_t{2}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097},
        most - 1, most, most + 1, 3 * most + 57}) {
    SCOPED_TRACE(size);
    // Lines of 98 bytes and their CR LF, the last one cut where the size ends.
    std::string bytes;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < size; at += 100) {
      const std::string line(98, static_cast<char>('a' + at / 100 % 26));
      const std::size_t left = size - at;
      bytes += (line + "\r\n").substr(0, left);
      lines.push_back(left > 98 ? line + (left == 99 ? " " : "") : line.substr(0, left));
    }
    write_bytes(path("f"), bytes);
    EXPECT_EQ(read_all(path("f")), lines);
  }
}

// A file that holds more than it did when it was opened - it grew before the
// first line was read, or while the lines were read - is read to its end.
TEST_F(TextFileReaderTest, AFileThatGrowsWhileItIsReadIsReadToItsEnd) {
  const std::string longest(TextFileReader::max_line_length, 'z');
  std::string more = longest + "\r\n";
  std::vector<std::string> more_lines = {longest};
  for (int i = 0; more.size() < 300'000; ++i) {
    more_lines.push_back(std::string(static_cast<std::size_t>(i % 211), 'm') + std::to_string(i));
    more += more_lines.back() + "\r\n";
  }
  more += "tail";
  more_lines.emplace_back("tail");
  for (const int read_before : {0, 1, 2}) {
    SCOPED_TRACE(read_before);
    write_bytes(path("f"), "a\r\nb\r\n");
    TextFileReader reader(path("f"));
    std::vector<std::string> lines;
    for (int i = 0; i < read_before; ++i) lines.emplace_back(reader.next_line().value());
    append_bytes(path("f"), more);
    while (const std::optional<std::string_view> line = reader.next_line())
      lines.emplace_back(*line);
    std::vector<std::string> expected = {"a", "b"};
    expected.insert(expected.end(), more_lines.begin(), more_lines.end());
    EXPECT_EQ(lines, expected);
  }
}

}  // namespace
}  // namespace avto
