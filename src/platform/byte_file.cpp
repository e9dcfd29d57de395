/*
 * Reads a file through a callback in blocks of up to 64 KiB, and writes bytes to a named file or
 * standard output. Interrupted reads and writes are retried; other failures are thrown as
 * FatalError with the system's reason. ByteOutput writes through fd_, while file_ holds only a
 * descriptor opened here, never standard output.
 */
#include "platform/byte_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/failure_reason.h"
#include "platform/fatal_error.h"
#include "platform/file_calls.h"

namespace avto {

namespace {

constexpr std::size_t block_size = 64 * 1024;

FatalError failure(ErrorNumber error, const char* operation, const std::string& name,
                   int system_error) {
  return FatalError(error, operation, name, 0, errno_reason(system_error));
}

}  // namespace

void read_file_blocks(const std::string& name, const std::function<bool(std::string_view)>& take) {
  const FileDescriptor fd(file_calls::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open()) throw failure(ErrorNumber::file_not_opened, "open", name, errno);
  std::vector<char> block(block_size);
  for (;;) {
    const ssize_t n = ::read(fd.get(), block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    // A directory opens, and fails here with EISDIR.
    if (n < 0) throw failure(ErrorNumber::file_not_opened, "read", name, errno);
    // The view points into block, which the next read overwrites, so take must copy whatever it
    // keeps. An empty file returns without calling take.
    if (n == 0 || !take({block.data(), static_cast<std::size_t>(n)})) return;
  }
}

ByteOutput::ByteOutput(const std::string& name)
    : name_(name.empty() ? "standard output" : name), fd_(STDOUT_FILENO) {
  if (name.empty()) return;
  file_ = FileDescriptor(
      file_calls::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file_.is_open()) fail(ErrorNumber::file_not_opened, "create", errno);
  fd_ = file_.get();
}

void ByteOutput::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = file_calls::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;  // nothing taken, and no error named
    if (n <= 0) fail(ErrorNumber::write_failed, "write", errno);
    // After a short write the loop goes on with the rest: 60 of 100 bytes taken leaves 40.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ByteOutput::close() {
  // Counts as a failed write, since some file systems report a delayed write error only on close.
  if (!file_.close()) fail(ErrorNumber::write_failed, "close", errno);
}

void ByteOutput::fail(ErrorNumber error, const char* operation, int system_error) {
  throw failure(error, operation, name_, system_error);
}

}  // namespace avto
