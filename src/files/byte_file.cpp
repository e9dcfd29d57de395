#include "files/byte_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_calls.h"
#include "files/read_buffer.h"
#include "files/regular_file.h"
#include "files/write_all.h"
#include "system/failure_reason.h"
#include "system/fatal_error.h"

namespace avto {

namespace {

constexpr std::size_t block_size = 64 * 1024;

FatalError failure(ErrorNumber error, const char* operation, const std::string& name,
                   int system_error) {
  return FatalError(error, operation, name, 0, errno_reason(system_error));
}

// Whether `name` is the file that standard output goes to already.
bool names_standard_output(const std::string& name) {
  struct stat out, named;
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(name.c_str(), &named) == 0 &&
         out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

// A file that takes bytes as they come, and cannot be replaced.
bool streamed(const struct stat& st) {
  return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode);
}

// `name` opened for writing when it is a character device or a FIFO; none
// when it is anything else, also when a file took its place in between,
// which is then written as files are.
FileDescriptor open_streamed(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 || !streamed(st)) return {};
  FileDescriptor fd(file_calls::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!fd.is_open()) throw not_opened_error("create", name, errno);
  if (::fstat(fd.get(), &st) != 0 || !streamed(st)) return {};
  return fd;
}

// A device, FIFO or terminal that keeps nothing refuses the flush.
bool flushed(int fd) {
  return file_calls::fsync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

}  // namespace

void read_file_blocks(const std::string& name, const std::function<bool(std::string_view)>& take) {
  const FileDescriptor fd = open_regular_file(name);
  ReadBuffer block(fd.get(), block_size);
  for (;;) {
    block.take(block.unread().size());
    const ssize_t n = block.read_more(fd.get());
    if (n < 0) throw failure(ErrorNumber::file_not_opened, "read", name, errno);
    if (n == 0 || !take(block.unread())) return;
  }
}

ByteOutput::ByteOutput(const std::string& name) : name_(name) {
  if (name.empty() || name == "-" || names_standard_output(name)) {
    name_ = "standard output";
    return;
  }
  // Links on the way are followed only as for any file written.
  follow_links(name, "create");
  streamed_ = open_streamed(name);
  if (!streamed_.is_open()) file_.emplace(name, LineEnds::as_given);
}

void ByteOutput::write(std::string_view bytes) {
  if (file_) return file_->write(bytes);
  if (!write_all(out(), bytes)) fail(ErrorNumber::write_failed, "write", errno);
}

void ByteOutput::close() {
  if (file_) return file_->close();
  if (!flushed(out())) fail(ErrorNumber::write_failed, "close", errno);
  if (!streamed_.close()) fail(ErrorNumber::write_failed, "close", errno);
}

int ByteOutput::out() const {
  return streamed_.is_open() ? streamed_.get() : STDOUT_FILENO;
}

void ByteOutput::fail(ErrorNumber error, const char* operation, int system_error) {
  throw failure(error, operation, name_, system_error);
}

}  // namespace avto
