#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_descriptor.h"
#include "files/read_buffer.h"

namespace avto {

// Reads a file in large blocks of whole lines, for a reader that takes the
// lines apart itself (in text mode: a line ends at a line feed, and
// text_mode_line of text_line.h reads it). Every block ends just after a
// line feed but the last of the file, and but a block that holds no line
// feed at all: that is one line longer than any line may be. A file that
// cannot be opened or read is FatalError 1027 (regular_file.h).
class LineBlockReader final {
 public:
  static constexpr std::size_t block_size = 16 * 1024 * 1024;

  // Blocks of `largest_block` bytes at the most; never less than the longest
  // line with its CR LF.
  explicit LineBlockReader(std::string name,
                           std::size_t largest_block = LineBlockReader::block_size);
  LineBlockReader(const LineBlockReader&) = delete;
  LineBlockReader& operator=(const LineBlockReader&) = delete;

  // The next block, valid until the next call; no value at the end of the
  // file. `lines_read` (the lines of the blocks before) numbers the line of
  // a read that fails.
  std::optional<std::string_view> next_block(long lines_read);

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  FileDescriptor fd_;
  ReadBuffer buffer_;
  std::size_t block_length_ = 0;  // of the block last returned
  bool at_eof_ = false;
};

}  // namespace avto
