#include "platform/text_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/failure_reason.h"
#include "platform/fatal_error.h"
#include "platform/file_calls.h"

namespace avto {

namespace {

constexpr std::size_t block_size = 64 * 1024;
constexpr std::size_t write_block_size = 1024 * 1024;  // a save's writes: few and large
constexpr int max_link_hops = 40;

// Why a file could not be opened: errno, or one of these, which have none.
constexpr int not_regular = -1;
constexpr int foreign_link = -2;

// A file opened for reading, or why it was not: a directory, which opens,
// is EISDIR; anything else but a regular file is `not_regular`.
struct OpenedFile {
  FileDescriptor fd;
  int error = 0;
};

// Error 1027 about `name`, with the reason of `system_error`.
FatalError not_opened(const char* operation, const std::string& name, int system_error,
                      long line = 0) {
  const std::string reason =
      system_error == not_regular    ? std::string(reason_text(FailureReason::not_regular_file))
      : system_error == foreign_link ? std::string(reason_text(FailureReason::foreign_link))
                                     : errno_reason(system_error);
  return FatalError(ErrorNumber::file_not_opened, operation, name, line, reason);
}

// The directory part of a path, with its final "/"; empty for a bare name.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Whether a symbolic link may be followed: it is the user's own, or its
// directory's owner's (the rule of the kernel's protected symlinks, applied
// in every directory), so that nobody can plant a link that makes the
// program read or replace a file it did not mean.
bool trusted_link(const std::string& path, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return true;
  const std::string dir = directory_of(path);
  struct stat st;
  return ::stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && st.st_uid == link.st_uid;
}

// The path with symbolic links in its last component followed, so that the
// file they name is the one read or replaced. A dangling link gives the name
// it points at, which is then created.
std::string follow_links(const std::string& name, const char* operation) {
  std::string path = name;
  int error = ELOOP;  // more links than the system itself would follow
  for (int hop = 0; hop < max_link_hops; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (!trusted_link(path, st)) {
      error = foreign_link;
      break;
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n < 0 || static_cast<std::size_t>(n) == sizeof target) {
      error = n < 0 ? errno : ENAMETOOLONG;
      break;
    }
    const std::string link(target, static_cast<std::size_t>(n));
    path = link.starts_with('/') ? link : directory_of(path) + link;
  }
  throw not_opened(operation, name, error);
}

// Opened without waiting (a pipe without a writer would hold the program),
// then looked at: only a regular file is read.
OpenedFile open_for_reading(const std::string& name) {
  const std::string path = follow_links(name, "open");
  FileDescriptor fd(file_calls::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.is_open()) return {{}, errno};
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return {{}, errno};
  if (S_ISDIR(st.st_mode)) return {{}, EISDIR};
  if (!S_ISREG(st.st_mode)) return {{}, not_regular};
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return {std::move(fd), 0};
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Hands the whole block over; false, with errno set, when fewer bytes are
// taken than given.
bool write_block(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = file_calls::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;  // nothing taken, and no error named
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies the whole of `from` into `to` through `buffer`; false, with errno
// set, when it is not all copied.
bool copy_file(int from, int to, std::vector<char>& buffer) {
  if (::lseek(from, 0, SEEK_SET) != 0) return false;
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!write_block(to, buffer.data(), static_cast<std::size_t>(n))) return false;
  }
}

// Makes the rename itself durable. The new content is complete and in place
// by now, so a directory that cannot be synced is no failure of the write.
void sync_directory_of(const std::string& path) {
  const std::string dir = directory_of(path);
  const FileDescriptor fd(
      file_calls::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.is_open()) file_calls::fsync(fd.get());
}

}  // namespace

// The process is in the name, so that a later run can tell the leftovers of
// a save that never ended.
std::string temporary_prefix() {
  return ".avto." + std::to_string(::getpid()) + ".";
}

void remove_leftovers_of_ended_saves(const std::string& directory) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    const std::string name = entry.path().filename().string();
    long pid = 0;
    const char* digits = name.c_str() + 6;
    const auto [end, ec] = std::from_chars(digits, name.c_str() + name.size(), pid);
    const bool ours = name.starts_with(".avto.") && ec == std::errc() && pid > 0 &&
                      std::string_view(end).size() == 7 && *end == '.';
    if (!ours || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      std::filesystem::remove(entry.path(), ignored);
  }
}

bool readable_file_exists(const std::string& name) {
  const OpenedFile file = open_for_reading(name);
  if (file.fd.is_open()) return true;
  if (file.error == ENOENT || file.error == ENOTDIR) return false;
  throw not_opened("open", name, file.error);
}

// --- reading ---

TextFileReader::TextFileReader(std::string name) : name_(std::move(name)) {
  OpenedFile file = open_for_reading(name_);
  if (!file.fd.is_open()) throw not_opened("open", name_, file.error);
  fd_ = std::move(file.fd);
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
  if (n < 0) throw not_opened("read", name_, errno, line_number_ + 1);
  if (n == 0) at_eof_ = true;
  end_ += static_cast<std::size_t>(n);
  return n > 0;
}

std::string_view TextFileReader::take_line(std::size_t length, bool ended) {
  char* const line = buffer_.data() + begin_;
  begin_ += length + (ended ? 1 : 0);
  if (ended && length > 0 && line[length - 1] == '\r') --length;
  if (length > max_line_length)
    throw FatalError(ErrorNumber::line_too_long, "read", name_, line_number_ + 1);
  ++line_number_;
  char* const stop = line + length;
  for (char* cr = line;
       (cr = static_cast<char*>(std::memchr(cr, '\r', static_cast<std::size_t>(stop - cr))));)
    *cr = ' ';
  return {line, length};
}

// --- reading in blocks ---

LineBlockReader::LineBlockReader(std::string name, std::size_t block_size)
    : name_(std::move(name)) {
  OpenedFile file = open_for_reading(name_);
  if (!file.fd.is_open()) throw not_opened("open", name_, file.error);
  fd_ = std::move(file.fd);
  buffer_.resize(std::max(block_size, TextFileReader::max_line_length + 2));
}

std::optional<std::string_view> LineBlockReader::next_block(long lines_read) {
  // What followed the last block's line feed goes to the front.
  std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  while (end_ < buffer_.size() && !at_eof_) {
    const ssize_t n = ::read(fd_.get(), buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw not_opened("read", name_, errno, lines_read + 1);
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

// --- writing ---

namespace {

// Where the bytes from `from` on stop being plain: the first line feed or CR.
std::size_t plain_run_end(std::string_view text, std::size_t from) {
  const char* start = text.data() + from;
  const std::size_t rest = text.size() - from;
  const void* lf = std::memchr(start, '\n', rest);
  const std::size_t before_lf =
      lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : rest;
  const void* cr = std::memchr(start, '\r', before_lf);
  return from + (cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - start) : before_lf);
}

}  // namespace

TextFileWriter::TextFileWriter(std::string name)
    : name_(std::move(name)), buffer_(write_block_size) {
  if (name_.empty()) fail(ErrorNumber::file_not_opened, "create", ENOENT);
  target_ = follow_links(name_, "create");
  struct stat st;
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  // A pipe, a device or a socket would take the register and keep nothing.
  if (exists && S_ISDIR(st.st_mode)) fail(ErrorNumber::file_not_opened, "create", EISDIR);
  if (exists && !S_ISREG(st.st_mode)) fail(ErrorNumber::file_not_opened, "create", not_regular);
  // Replacing by rename would pass over a write-protected file.
  if (exists && !FileDescriptor(file_calls::open(target_.c_str(), O_WRONLY | O_CLOEXEC)).is_open())
    fail(ErrorNumber::file_not_opened, "create", errno);
  create_temporary(exists ? &st : nullptr);
}

// The new file beside the target, with the old file's owner, group and
// permission bits (`old`), or those of a new file when there is none.
void TextFileWriter::create_temporary(const struct stat* old) {
  temporary_ = directory_of(target_) + temporary_prefix() + "XXXXXX";
  fd_ = FileDescriptor(file_calls::mkstemp(temporary_.data()));
  if (!fd_.is_open()) {
    temporary_.clear();
    fail(ErrorNumber::file_not_opened, "create", errno);
  }
  if (old) {
    // A file that other links share, or whose owner the new one cannot get,
    // is copied over in the end rather than replaced.
    const bool owner_kept = file_calls::fchown(fd_.get(), old->st_uid, old->st_gid) == 0;
    copy_in_place_ = old->st_nlink > 1 || !owner_kept;
  }
  // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
  const mode_t mode = old ? old->st_mode & 07777 : 0666 & ~current_umask();
  if (::fchmod(fd_.get(), mode) != 0) fail(ErrorNumber::file_not_opened, "create", errno);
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
      const std::size_t run = plain_run_end(text, i);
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
  if (!fd_.is_open()) return;
  if (pending_cr_) {
    pending_cr_ = false;
    put(' ');
  }
  flush_block();
  if (temporary_.empty()) {
    if (!fd_.close()) fail(ErrorNumber::write_failed, "close", errno);
    return;
  }
  if (file_calls::fsync(fd_.get()) != 0) fail(ErrorNumber::write_failed, "close", errno);
  if (copy_in_place_)
    copy_over_target();
  else
    rename_over_target();
}

void TextFileWriter::rename_over_target() {
  if (!fd_.close()) fail(ErrorNumber::write_failed, "close", errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0)
    fail(ErrorNumber::write_failed, "close", errno);
  temporary_.clear();
  sync_directory_of(target_);
}

// The target keeps its inode, and with it its links and owner; the complete
// temporary file is removed once copied.
void TextFileWriter::copy_over_target() {
  FileDescriptor target(file_calls::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (!target.is_open() || !copy_file(fd_.get(), target.get(), buffer_) ||
      file_calls::fsync(target.get()) != 0 || !target.close())
    fail(ErrorNumber::write_failed, "close", errno);
  discard();
}

void TextFileWriter::flush_block() {
  if (used_ == 0) return;
  if (!write_block(fd_.get(), buffer_.data(), used_))
    fail(ErrorNumber::write_failed, "write", errno);
  used_ = 0;
}

void TextFileWriter::fail(ErrorNumber error, const char* operation, int system_error) {
  discard();
  if (error == ErrorNumber::file_not_opened) throw not_opened(operation, name_, system_error);
  throw FatalError(error, operation, name_, 0, errno_reason(system_error));
}

void TextFileWriter::discard() {
  fd_.close();
  if (!temporary_.empty()) ::unlink(std::exchange(temporary_, std::string()).c_str());
}

}  // namespace avto
