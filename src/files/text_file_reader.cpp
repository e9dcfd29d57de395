#include "files/text_file_reader.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "files/regular_file.h"
#include "system/fatal_error.h"

namespace avto {

namespace {

// Read behind the unread bytes at a time, at the most.
constexpr std::size_t block_size = 64 * 1024;

}  // namespace

// Room for the longest line with its CR LF and one block behind it.
TextFileReader::TextFileReader(std::string name)
    : name_(std::move(name)),
      fd_(open_regular_file(name_)),
      buffer_(fd_.get(), max_line_length + 2 + block_size) {}

std::optional<std::string_view> TextFileReader::next_line() {
  std::size_t scanned = 0;  // leading unread bytes known to hold no line feed
  for (;;) {
    const std::string_view unread = buffer_.unread();
    if (const void* lf = std::memchr(unread.data() + scanned, '\n', unread.size() - scanned))
      return take_line(static_cast<std::size_t>(static_cast<const char*>(lf) - unread.data()),
                       true);
    scanned = unread.size();
    if (!fill()) {
      if (unread.empty()) return std::nullopt;
      return take_line(unread.size(), false);
    }
  }
}

// Reads behind the unread bytes; false at the end of the file.
bool TextFileReader::fill() {
  if (at_eof_) return false;
  // Without a line feed in them, this many bytes are already a line longer
  // than the longest allowed, even if the last one is the CR of a CR LF.
  if (buffer_.unread().size() > max_line_length + 1)
    throw FatalError(ErrorNumber::line_too_long, "read", name_, line_number_ + 1);
  const ssize_t n = buffer_.read_more(fd_.get());
  if (n < 0) throw not_opened_error("read", name_, errno, line_number_ + 1);
  if (n == 0) at_eof_ = true;
  return n > 0;
}

std::string_view TextFileReader::take_line(std::size_t length, bool ended) {
  const std::string_view bytes = buffer_.unread().substr(0, length);
  buffer_.take(length + (ended ? 1 : 0));
  const std::optional<std::string_view> line = text_mode_line(bytes, ended, blanked_);
  if (!line) throw FatalError(ErrorNumber::line_too_long, "read", name_, line_number_ + 1);
  ++line_number_;
  return *line;
}

}  // namespace avto
