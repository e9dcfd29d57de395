#include "files/line_block_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "files/regular_file.h"
#include "files/text_line.h"

namespace avto {

LineBlockReader::LineBlockReader(std::string name, std::size_t block_size)
    : name_(std::move(name)), fd_(open_regular_file(name_)) {
  buffer_.resize(std::max(block_size, max_text_line_length + 2));
}

std::optional<std::string_view> LineBlockReader::next_block(long lines_read) {
  // What followed the last block's line feed goes to the front.
  std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  while (end_ < buffer_.size() && !at_eof_) {
    const ssize_t n = ::read(fd_.get(), buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw not_opened_error("read", name_, errno, lines_read + 1);
    if (n == 0) at_eof_ = true;
    end_ += static_cast<std::size_t>(n);
  }
  if (end_ == 0) return std::nullopt;
  std::size_t length = end_;
  if (!at_eof_)
    if (const void* lf = ::memrchr(buffer_.data(), '\n', end_))
      length = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_.data()) + 1;
  begin_ = length;
  return std::string_view(buffer_.data(), length);
}

}  // namespace avto
