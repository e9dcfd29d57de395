#include "platform/text_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/fatal_error.h"

namespace avto {

namespace {

constexpr std::size_t block_size = 64 * 1024;
constexpr int max_link_hops = 40;

file_fault::Plan fault_plan;

int open_for_reading(const std::string& name, int extra_flags) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | extra_flags);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The directory part of a path, with its final "/"; empty for a bare name.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path with symbolic links in its last component followed, so that the
// file they name is the one replaced. A dangling link gives the name it
// points at, which is then created.
std::string follow_links(const std::string& name) {
  std::string path = name;
  for (int hop = 0; hop < max_link_hops; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n < 0 || static_cast<std::size_t>(n) == sizeof target) break;
    const std::string link(target, static_cast<std::size_t>(n));
    path = link.starts_with('/') ? link : directory_of(path) + link;
  }
  throw FatalError(1027, "create", name);
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The injected fault: the block that meets it gets half its bytes into the
// file, then the disk is full.
bool fault_hits_this_block() {
  return fault_plan.short_block > 0 && --fault_plan.short_block == 0;
}

// Hands the whole block over; false when fewer bytes are taken than given.
bool write_block(int fd, const char* data, std::size_t size) {
  if (fault_hits_this_block()) {
    const ssize_t part = ::write(fd, data, size / 2);
    static_cast<void>(part);
    return false;
  }
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the rename itself durable. The new content is complete and in place
// by now, so a directory that cannot be synced is no failure of the write.
void sync_directory_of(const std::string& path) {
  const std::string dir = directory_of(path);
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::size_t count_lines(const std::string& name) {
  // Only a regular file is opened: opening a pipe here would take the data,
  // or the writer, that the real read is waiting for.
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const int fd = open_for_reading(name, 0);
  if (fd < 0) return 0;
  std::vector<char> block(block_size);
  std::size_t lines = 0;
  char last = '\n';
  for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;) {
    lines += static_cast<std::size_t>(std::count(block.data(), block.data() + n, '\n'));
    last = block[static_cast<std::size_t>(n) - 1];
  }
  if (last != '\n') ++lines;
  ::close(fd);
  return lines;
}

bool file_exists(const std::string& name) {
  // Non-blocking, so that a pipe without a writer does not hold the test up.
  const int fd = open_for_reading(name, O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// --- reading ---

TextFileReader::TextFileReader(std::string name) : name_(std::move(name)) {
  fd_ = open_for_reading(name_, 0);
  if (fd_ < 0) throw FatalError(1027, "open", name_);
  // Room for the longest line with its CR LF and one block behind it.
  buffer_.resize(max_line_length + 2 + block_size);
}

TextFileReader::~TextFileReader() {
  ::close(fd_);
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
  if (unread > max_line_length + 1) throw FatalError(1003, "read", name_, line_number_ + 1);
  std::memmove(buffer_.data(), buffer_.data() + begin_, unread);
  begin_ = 0;
  end_ = unread;
  ssize_t n;
  do n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
  while (n < 0 && errno == EINTR);
  if (n < 0) throw FatalError(1027, "read", name_, line_number_ + 1);
  if (n == 0) at_eof_ = true;
  end_ += static_cast<std::size_t>(n);
  return n > 0;
}

std::string_view TextFileReader::take_line(std::size_t length, bool ended) {
  char* const line = buffer_.data() + begin_;
  begin_ += length + (ended ? 1 : 0);
  if (ended && length > 0 && line[length - 1] == '\r') --length;
  if (length > max_line_length) throw FatalError(1003, "read", name_, line_number_ + 1);
  ++line_number_;
  char* const stop = line + length;
  for (char* cr = line;
       (cr = static_cast<char*>(std::memchr(cr, '\r', static_cast<std::size_t>(stop - cr))));)
    *cr = ' ';
  return {line, length};
}

// --- writing ---

TextFileWriter::TextFileWriter(std::string name) : name_(std::move(name)), buffer_(block_size) {
  if (name_.empty()) fail(1027, "create");
  target_ = follow_links(name_);
  struct stat st;
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) fail(1027, "create");
    return;
  }
  if (exists) {
    // Replacing by rename would pass over a write-protected file.
    const int probe = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) fail(1027, "create");
    ::close(probe);
  }
  temporary_ = directory_of(target_) + ".avtoXXXXXX";
  fd_ = ::mkstemp(temporary_.data());
  if (fd_ < 0) {
    temporary_.clear();
    fail(1027, "create");
  }
  const mode_t mode = exists ? st.st_mode & 07777 : 0666 & ~current_umask();
  if (::fchmod(fd_, mode) != 0) fail(1027, "create");
}

TextFileWriter::~TextFileWriter() {
  discard();
}

void TextFileWriter::write(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char ch = text[i];
    if (pending_cr_) {
      pending_cr_ = false;
      if (ch != '\n') put(' ');
    }
    if (ch == '\n') {
      put('\r');
      put('\n');
      ++i;
    } else if (ch == '\r') {
      pending_cr_ = true;
      ++i;
    } else {
      // A run of plain bytes is copied as it stands.
      std::size_t run = i;
      while (run < n && text[run] != '\n' && text[run] != '\r') ++run;
      while (i < run) {
        if (used_ == buffer_.size()) flush_block();
        const std::size_t chunk = std::min(run - i, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, text.data() + i, chunk);
        used_ += chunk;
        i += chunk;
      }
    }
  }
}

void TextFileWriter::close() {
  if (fd_ < 0) return;
  if (pending_cr_) {
    pending_cr_ = false;
    put(' ');
  }
  flush_block();
  const bool replacing = !temporary_.empty();
  if (replacing && (fault_plan.fail_sync || ::fsync(fd_) != 0)) fail(2001, "close");
  if (::close(std::exchange(fd_, -1)) != 0) fail(2001, "close");
  if (!replacing) return;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(2001, "close");
  temporary_.clear();
  sync_directory_of(target_);
}

void TextFileWriter::flush_block() {
  if (used_ == 0) return;
  if (!write_block(fd_, buffer_.data(), used_)) fail(2001, "write");
  used_ = 0;
}

void TextFileWriter::fail(int number, const char* operation) {
  discard();
  throw FatalError(number, operation, name_);
}

void TextFileWriter::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) ::unlink(std::exchange(temporary_, std::string()).c_str());
}

namespace file_fault {
void inject(Plan plan) {
  fault_plan = plan;
}
void clear() {
  fault_plan = {};
}
}  // namespace file_fault

}  // namespace avto
