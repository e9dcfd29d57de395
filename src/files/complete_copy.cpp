/*
 * Recognises a full copy of a file by the mark at its end, and puts its text into the target. Such
 * a copy is the text, then the target's name, then a line of fixed length, so it is read from the
 * end backwards. complete_copy_mark makes that tail, complete_copy_of checks it, holds_text_of
 * compares a target with the copy, and copy_in_place overwrites the target. The caller's buffer
 * must not be empty, or the loops would not advance.
 */
#include "files/complete_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "files/file_calls.h"
#include "files/file_descriptor.h"
#include "files/write_all.h"

namespace avto {

namespace {

// The literal is split because the "a" of "avto" is a hex digit and would otherwise join the \x1a
// escape.
constexpr std::string_view copy_mark =
    "\x1a"
    "avto complete copy ";
// Then "<size: 20 digits> <checksum: 16 hex digits> <name length: 3 digits>\n".
constexpr std::size_t mark_length = copy_mark.size() + 20 + 1 + 16 + 1 + 3 + 1;

// Reads exactly `size` bytes at `offset`; false when fewer are there.
bool read_at(int fd, char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    // pread leaves the descriptor's offset alone and may return less than asked, hence the loop.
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
  // The length test comes first so that text[width] exists. With width 3, "008\n" gives 8 and
  // leaves nothing.
  if (text.size() <= width || text[width] != separator) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + width, out, base);
  // Parsing stops at the first character that is no digit, so a field padded with anything but
  // zeros is refused.
  if (ec != std::errc() || end != text.data() + width) return false;
  text.remove_prefix(width + 1);
  return true;
}

// The name must stay within one directory, and a null byte would cut it short as a C string; the
// explicit length 2 keeps that byte in the set.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The checksum of the first `size` bytes of `fd`; none when fewer are there.
std::optional<std::uint64_t> checksum_of(int fd, std::uint64_t size, std::span<char> buffer) {
  TextChecksum sum;
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t n = std::min<std::uint64_t>(buffer.size(), size - at);
    if (!read_at(fd, buffer.data(), n, at)) return std::nullopt;
    sum.add({buffer.data(), n});
    at += n;
  }
  return sum.value();
}

// Copies the first `size` bytes of `from` into `to` through `buffer`;
// false, with errno set, when they are not all copied.
bool copy_file(int from, int to, std::uint64_t size, std::span<char> buffer) {
  // Unlike the checks, this reads through the descriptor's own offset, which may stand anywhere.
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

}  // namespace

void TextChecksum::add(std::string_view bytes) {
  // The cast keeps bytes above 127 from being sign-extended. Changing this step would make copies
  // already marked fail their check.
  for (const char c : bytes) sum_ = (sum_ ^ static_cast<std::uint8_t>(c)) * 0x100000001b3;
}

std::string complete_copy_mark(std::string_view target_name, std::uint64_t size,
                               std::uint64_t checksum) {
  char line[mark_length + 1];
  // The widths are minimums: a name longer than 999 bytes would break the fixed length that
  // complete_copy_of relies on.
  std::snprintf(line, sizeof line, "%.*s%020llu %016llx %03zu\n",
                static_cast<int>(copy_mark.size()), copy_mark.data(),
                static_cast<unsigned long long>(size), static_cast<unsigned long long>(checksum),
                target_name.size());
  return std::string(target_name) + line;
}

std::optional<MarkedCopy> complete_copy_of(int fd, std::span<char> buffer) {
  struct stat st;
  // A file shorter than the mark is refused here, before the subtraction below could wrap around.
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
  // The parts must fill the file exactly: 1000 bytes of text, the 8 of "avto.dat" and the 62 of
  // the mark make 1070.
  if (!take_number(mark, 20, 10, ' ', copy.size) || !take_number(mark, 16, 16, ' ', sum) ||
      !take_number(mark, 3, 10, '\n', name_length) ||
      copy.size + name_length + mark_length != file_size)
    return std::nullopt;
  copy.target_name.resize(name_length);
  if (!read_at(fd, copy.target_name.data(), name_length, copy.size) ||
      !plain_file_name(copy.target_name))
    return std::nullopt;
  // Last, because it reads the whole text; a failed read gives no value, which also differs from
  // sum.
  if (checksum_of(fd, copy.size, buffer) != sum) return std::nullopt;
  return copy;
}

bool holds_text_of(const std::string& target, int copy, std::uint64_t size,
                   std::span<char> buffer) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file test then refuses.
  const FileDescriptor fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st;
  if (!fd.is_open() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) != size)
    return false;
  // Each half holds one file's block, so the buffer needs at least two bytes.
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

bool copy_in_place(int from, std::uint64_t size, const std::string& target,
                   std::span<char> buffer) {
  struct stat st;
  if (::fstat(from, &st) != 0) return false;
  // O_TRUNC empties the target at once, so until this returns true the copy may be the only full
  // text. The mode applies only to a newly created file.
  FileDescriptor to(file_calls::open(
      target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 07777));
  return to.is_open() && copy_file(from, to.get(), size, buffer) &&
         file_calls::fsync(to.get()) == 0 && to.close();
}

}  // namespace avto
