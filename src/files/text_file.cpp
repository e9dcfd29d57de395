#include "files/text_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "files/file_calls.h"
#include "files/write_all.h"
#include "system/failure_reason.h"
#include "system/fatal_error.h"
#include "system/signal_exit.h"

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

// Copies the first `size` bytes of `from` into `to` through `buffer`;
// false, with errno set, when they are not all copied.
bool copy_file(int from, int to, std::uint64_t size, std::vector<char>& buffer) {
  if (::lseek(from, 0, SEEK_SET) != 0) return false;
  while (size > 0) {
    const ssize_t n = ::read(from, buffer.data(), std::min<std::uint64_t>(size, buffer.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;  // the file is shorter than it said
    if (n <= 0) return false;
    if (!write_all(to, {buffer.data(), static_cast<std::size_t>(n)})) return false;
    size -= static_cast<std::uint64_t>(n);
  }
  return true;
}

// Writes the first `size` bytes of `from` over the file `target`, in place
// (made anew, with the mode of `from`, when it has gone), and flushes them to
// disk; false, with errno set, when that fails.
bool copy_in_place(int from, std::uint64_t size, const std::string& target,
                   std::vector<char>& buffer) {
  struct stat st;
  if (::fstat(from, &st) != 0) return false;
  FileDescriptor to(file_calls::open(
      target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 07777));
  return to.is_open() && copy_file(from, to.get(), size, buffer) &&
         file_calls::fsync(to.get()) == 0 && to.close();
}

// Makes the rename itself durable. The new content is complete and in place
// by now, so a directory that cannot be synced is no failure of the write.
void sync_directory_of(const std::string& path) {
  const std::string dir = directory_of(path);
  const FileDescriptor fd(
      file_calls::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.is_open()) file_calls::fsync(fd.get());
}

// --- the complete copy of a save in place ---
//
// A save in place keeps its new file until the target holds the new text on
// the disk. Once the text in it is complete and flushed, a mark is appended:
// the target's name, then a line of fixed length with the text's size, its
// checksum and the name's length. A later start that finds the file knows
// from the mark whether its text is whole, and which file it belongs over.

constexpr std::string_view copy_mark =
    "\x1a"
    "avto complete copy ";
// Then "<size: 20 digits> <checksum: 16 hex digits> <name length: 3 digits>\n".
constexpr std::size_t mark_length = copy_mark.size() + 20 + 1 + 16 + 1 + 3 + 1;
constexpr std::uint64_t checksum_start = 0xcbf29ce484222325;

// FNV-1a: the same however the text is cut into blocks.
std::uint64_t checksum(std::uint64_t sum, std::string_view bytes) {
  for (const char c : bytes) sum = (sum ^ static_cast<std::uint8_t>(c)) * 0x100000001b3;
  return sum;
}

std::string copy_mark_of(std::string_view target_name, std::uint64_t size, std::uint64_t sum) {
  char line[mark_length + 1];
  std::snprintf(line, sizeof line, "%.*s%020llu %016llx %03zu\n",
                static_cast<int>(copy_mark.size()), copy_mark.data(),
                static_cast<unsigned long long>(size), static_cast<unsigned long long>(sum),
                target_name.size());
  return std::string(target_name) + line;
}

// Reads exactly `size` bytes at `offset`; false when fewer are there.
bool read_at(int fd, char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Takes a number of exactly `width` digits and the separator after it.
template <class Number>
bool take_number(std::string_view& text, std::size_t width, int base, char separator, Number& out) {
  if (text.size() <= width || text[width] != separator) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + width, out, base);
  if (ec != std::errc() || end != text.data() + width) return false;
  text.remove_prefix(width + 1);
  return true;
}

// A complete copy: the first `size` bytes of its file are the whole new text
// of `target_name`, a file in the same directory.
struct MarkedCopy {
  std::string target_name;
  std::uint64_t size = 0;
};

bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// What the file at `fd` is a complete copy of; none when it carries no
// whole mark or its text does not match the mark (a copy that a kill tore).
std::optional<MarkedCopy> complete_copy_of(int fd, std::vector<char>& buffer) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) < mark_length)
    return std::nullopt;
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  char line[mark_length];
  if (!read_at(fd, line, mark_length, file_size - mark_length)) return std::nullopt;
  std::string_view mark(line, mark_length);
  MarkedCopy copy;
  std::uint64_t sum = 0;
  std::size_t name_length = 0;
  if (!mark.starts_with(copy_mark)) return std::nullopt;
  mark.remove_prefix(copy_mark.size());
  if (!take_number(mark, 20, 10, ' ', copy.size) || !take_number(mark, 16, 16, ' ', sum) ||
      !take_number(mark, 3, 10, '\n', name_length) ||
      copy.size + name_length + mark_length != file_size)
    return std::nullopt;
  copy.target_name.resize(name_length);
  if (!read_at(fd, copy.target_name.data(), name_length, copy.size) ||
      !plain_file_name(copy.target_name))
    return std::nullopt;
  std::uint64_t found = checksum_start;
  for (std::uint64_t at = 0; at < copy.size;) {
    const std::size_t n = std::min<std::uint64_t>(buffer.size(), copy.size - at);
    if (!read_at(fd, buffer.data(), n, at)) return std::nullopt;
    found = checksum(found, {buffer.data(), n});
    at += n;
  }
  if (found != sum) return std::nullopt;
  return copy;
}

// Whether the file `target` holds exactly the first `size` bytes of `copy`.
bool holds_text_of(const std::string& target, int copy, std::uint64_t size,
                   std::vector<char>& buffer) {
  const FileDescriptor fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st;
  if (!fd.is_open() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) != size)
    return false;
  const std::size_t half = buffer.size() / 2;
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t n = std::min<std::uint64_t>(half, size - at);
    if (!read_at(fd.get(), buffer.data(), n, at) || !read_at(copy, buffer.data() + half, n, at) ||
        std::memcmp(buffer.data(), buffer.data() + half, n) != 0)
      return false;
    at += n;
  }
  return true;
}

// A copy is trusted only when it is the user's own or the target's owner's:
// anyone else's file of that name is no save of theirs.
bool trusted_copy(int copy, const std::string& target) {
  struct stat mine, theirs;
  if (::fstat(copy, &mine) != 0) return false;
  return mine.st_uid == ::geteuid() ||
         (::lstat(target.c_str(), &theirs) == 0 && theirs.st_uid == mine.st_uid);
}

// Files of this process's saves whose copy in place failed, each a complete
// copy of the file (device, inode) it was to be copied over: a later start
// puts it back, unless a later write of that file completes first.
struct KeptCopy {
  dev_t device;
  ino_t inode;
  std::string path;
  FileDescriptor lock;  // held, so that no other run takes the copy for a leftover
};
std::vector<KeptCopy> kept_copies;

}  // namespace

// The process is in the name, so that a run tells its own files apart. That
// the process has ended is told by the file's lock, which its writer holds
// while it lives: a killed process, not yet reaped, or one whose number has
// been given to another since, still has a number.
std::string temporary_prefix() {
  return ".avto." + std::to_string(::getpid()) + ".";
}

namespace {

// Whether `name` is a temporary file of a save of another process.
bool named_as_others_save(const std::string& name) {
  long pid = 0;
  const char* digits = name.c_str() + 6;
  const auto [end, ec] = std::from_chars(digits, name.c_str() + name.size(), pid);
  const bool ours = name.starts_with(".avto.") && ec == std::errc() && pid > 0 &&
                    std::string_view(end).size() == 7 && *end == '.';
  return ours && pid != ::getpid();
}

// Taken, the lock of a temporary file shows that its writer has ended.
bool take_lock(int fd) {
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Puts the text of the complete copy `copy` over `target`, which lacks it;
// the target keeps its inode, or is made anew when it has gone.
void put_back(int copy, std::uint64_t size, const std::string& target, std::vector<char>& buffer) {
  if (!copy_in_place(copy, size, target, buffer))
    throw FatalError(ErrorNumber::write_failed, "write", target, 0, errno_reason(errno));
  sync_directory_of(target);
}

}  // namespace

std::vector<PutBackCopy> settle_leftovers_of_ended_saves(const std::string& directory) {
  std::vector<PutBackCopy> put_back_copies;
  std::vector<char> buffer(write_block_size);
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    if (!named_as_others_save(entry.path().filename().string())) continue;
    const std::string path = entry.path().lexically_normal().string();
    const FileDescriptor copy(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!copy.is_open() || !take_lock(copy.get())) continue;
    const std::optional<MarkedCopy> marked = complete_copy_of(copy.get(), buffer);
    if (marked) {
      const std::string target =
          (entry.path().parent_path() / marked->target_name).lexically_normal().string();
      if (trusted_copy(copy.get(), target) &&
          !holds_text_of(target, copy.get(), marked->size, buffer)) {
        put_back(copy.get(), marked->size, target, buffer);
        put_back_copies.push_back({path, target});
      }
    }
    ::unlink(path.c_str());
  }
  return put_back_copies;
}

FileDescriptor open_regular_file(const std::string& name) {
  OpenedFile file = open_for_reading(name);
  if (!file.fd.is_open()) throw not_opened("open", name, file.error);
  return std::move(file.fd);
}

bool readable_file_exists(const std::string& name) {
  const OpenedFile file = open_for_reading(name);
  if (file.fd.is_open()) return true;
  if (file.error == ENOENT || file.error == ENOTDIR) return false;
  throw not_opened("open", name, file.error);
}

// --- reading ---

std::optional<std::string_view> text_mode_line(std::string_view bytes, bool ended,
                                               std::string& blanked) {
  if (ended && bytes.ends_with('\r')) bytes.remove_suffix(1);
  if (bytes.size() > max_text_line_length) return std::nullopt;
  if (bytes.find('\r') == std::string_view::npos) return bytes;
  blanked.assign(bytes);
  std::ranges::replace(blanked, '\r', ' ');
  return blanked;
}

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
  const std::string_view bytes(buffer_.data() + begin_, length);
  begin_ += length + (ended ? 1 : 0);
  const std::optional<std::string_view> line = text_mode_line(bytes, ended, blanked_);
  if (!line) throw FatalError(ErrorNumber::line_too_long, "read", name_, line_number_ + 1);
  ++line_number_;
  return *line;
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

TextFileWriter::TextFileWriter(std::string name, LineEnds ends)
    : name_(std::move(name)), buffer_(write_block_size), checksum_(checksum_start), ends_(ends) {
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
  if (exists) target_file_ = {st.st_dev, st.st_ino};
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
  take_lock(fd_.get());
  remove_temporary_at_signal_exit(temporary_);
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
  if (ends_ == LineEnds::as_given) return copy_run(text, i, n);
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
      copy_run(text, i, plain_run_end(text, i));
    }
  }
}

// Bytes [i, run) of `text` into the buffer; `i` is moved to `run`.
void TextFileWriter::copy_run(std::string_view text, std::size_t& i, std::size_t run) {
  while (i < run) {
    if (used_ == buffer_.size()) flush_block();
    const std::size_t chunk = std::min(run - i, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, text.data() + i, chunk);
    used_ += chunk;
    i += chunk;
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
  remove_kept_copies();
}

void TextFileWriter::rename_over_target() {
  keep_temporary_at_signal_exit();
  if (!fd_.close()) fail(ErrorNumber::write_failed, "close", errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0)
    fail(ErrorNumber::write_failed, "close", errno);
  temporary_.clear();
  sync_directory_of(target_);
}

// The target keeps its inode, and with it its links and owner. The new file,
// marked complete, stays until the target holds the whole text on the disk:
// a kill on the way, or a failure of the copy, leaves it for a later start
// to put back.
void TextFileWriter::copy_over_target() {
  const std::string mark =
      copy_mark_of(target_.substr(target_.rfind('/') + 1), written_, checksum_);
  if (!write_all(fd_.get(), mark) || file_calls::fsync(fd_.get()) != 0)
    fail(ErrorNumber::write_failed, "close", errno);
  keep_temporary_at_signal_exit();
  if (!copy_in_place(fd_.get(), written_, target_, buffer_)) {
    const int error = errno;
    if (target_file_)
      kept_copies.push_back(
          {target_file_->device, target_file_->inode, temporary_, std::move(fd_)});
    temporary_.clear();
    fail(ErrorNumber::write_failed, "close", error);
  }
  discard();
}

// The complete copies kept from failed saves of the same file are out of
// date once a write of it has completed.
void TextFileWriter::remove_kept_copies() const {
  if (!target_file_) return;
  std::erase_if(kept_copies, [this](const KeptCopy& kept) {
    const bool same = kept.device == target_file_->device && kept.inode == target_file_->inode;
    if (same) ::unlink(kept.path.c_str());
    return same;
  });
}

void TextFileWriter::flush_block() {
  if (used_ == 0) return;
  if (copy_in_place_) checksum_ = checksum(checksum_, {buffer_.data(), used_});
  written_ += used_;
  if (!write_all(fd_.get(), {buffer_.data(), used_}))
    fail(ErrorNumber::write_failed, "write", errno);
  used_ = 0;
}

void TextFileWriter::fail(ErrorNumber error, const char* operation, int system_error) {
  discard();
  if (error == ErrorNumber::file_not_opened) throw not_opened(operation, name_, system_error);
  throw FatalError(error, operation, name_, 0, errno_reason(system_error));
}

void TextFileWriter::discard() {
  keep_temporary_at_signal_exit();
  // Removed while still locked, so that no other run sees it as a leftover.
  if (!temporary_.empty()) ::unlink(std::exchange(temporary_, std::string()).c_str());
  fd_.close();
}

}  // namespace avto
