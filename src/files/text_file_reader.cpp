#include "files/text_file_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "files/regular_file.h"
#include "system/fatal_error.h"

namespace avto {

namespace {

constexpr std::size_t block_size = 64 * 1024;

}  // namespace

TextFileReader::TextFileReader(std::string name)
    : name_(std::move(name)), fd_(open_regular_file(name_)) {
  // Room for the longest line with its CR LF and one block behind it.
  buffer_.resize(max_line_length + 2 + block_size);
}

std::optional<std::string_view> TextFileReader::next_line() {
  std::size_t scanned = 0;  // leading unread bytes known to hold no line feed
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const std::size_t unread = end_ - begin_;
    if (const void* lf = std::memchr(start + scanned, '\n', unread - scanned))
      return take_line(static_cast<std::size_t>(static_cast<const char*>(lf) - start), true);
    scanned = unread;
    if (!fill()) {
      if (unread == 0) return std::nullopt;
      return take_line(unread, false);
    }
  }
}

// Moves the unread bytes to the front and reads behind them; false at the
// end of the file.
bool TextFileReader::fill() {
  if (at_eof_) return false;
  const std::size_t unread = end_ - begin_;
  // Without a line feed in them, this many bytes are already a line longer
  // than the longest allowed, even if the last one is the CR of a CR LF.
  if (unread > max_line_length + 1)
    throw FatalError(ErrorNumber::line_too_long, "read", name_, line_number_ + 1);
  std::memmove(buffer_.data(), buffer_.data() + begin_, unread);
  begin_ = 0;
  end_ = unread;
  ssize_t n;
  do n = ::read(fd_.get(), buffer_.data() + end_, buffer_.size() - end_);
  while (n < 0 && errno == EINTR);
  if (n < 0) throw not_opened_error("read", name_, errno, line_number_ + 1);
  if (n == 0) at_eof_ = true;
  end_ += static_cast<std::size_t>(n);
  return n > 0;
}

std::string_view TextFileReader::take_line(std::size_t length, bool ended) {
  const std::string_view bytes(buffer_.data() + begin_, length);
  begin_ += length + (ended ? 1 : 0);
  const std::optional<std::string_view> line = text_mode_line(bytes, ended, blanked_);
  if (!line) throw FatalError(ErrorNumber::line_too_long, "read", name_, line_number_ + 1);
  ++line_number_;
  return *line;
}

}  // namespace avto
