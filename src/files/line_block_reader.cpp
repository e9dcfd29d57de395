/*
 * Hands out a regular file in blocks cut after a line feed; bytes behind the cut stay buffered for
 * the next block.
 */
#include "files/line_block_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "files/regular_file.h"
#include "files/text_line.h"

namespace avto {

// Holds the longest line with its CR LF, so a full buffer without a line feed is an overlong line.
LineBlockReader::LineBlockReader(std::string name, std::size_t largest_block)
    : name_(std::move(name)),
      fd_(open_regular_file(name_)),
      buffer_(fd_.get(), std::max(largest_block, max_text_line_length + 2)) {}

// The view holds until the next call, which may move the buffer's bytes.
std::optional<std::string_view> LineBlockReader::next_block(long lines_read) {
  // What followed the last block's line feed starts this one.
  buffer_.take(std::exchange(block_length_, 0));
  while (!buffer_.full() && !at_eof_) {
    const ssize_t n = buffer_.read_more(fd_.get());
    if (n < 0) throw not_opened_error("read", name_, errno, lines_read + 1);
    if (n == 0) at_eof_ = true;
  }
  const std::string_view bytes = buffer_.unread();
  if (bytes.empty()) return std::nullopt;
  std::size_t length = bytes.size();
  if (!at_eof_)
    if (const void* lf = ::memrchr(bytes.data(), '\n', bytes.size()))
      length = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) + 1;
  block_length_ = length;
  return bytes.substr(0, length);
}

}  // namespace avto
