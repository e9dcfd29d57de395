#include "files/byte_file.h"

#include <unistd.h>

#include <cerrno>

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

ByteOutput::ByteOutput(const std::string& name) {
  if (!name.empty()) file_.emplace(name, LineEnds::as_given);
}

void ByteOutput::write(std::string_view bytes) {
  if (file_) return file_->write(bytes);
  if (!write_all(STDOUT_FILENO, bytes)) fail(ErrorNumber::write_failed, "write", errno);
}

void ByteOutput::close() {
  if (file_) file_->close();
}

void ByteOutput::fail(ErrorNumber error, const char* operation, int system_error) {
  throw failure(error, operation, "standard output", system_error);
}

}  // namespace avto
