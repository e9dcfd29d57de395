#include "files/append_file.h"

#include <fcntl.h>

#include <cerrno>

#include "files/file_calls.h"

namespace avto {

AppendFile::AppendFile(const std::string& name)
    : fd_(file_calls::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)) {
  if (!fd_.is_open()) error_ = errno;
}

bool AppendFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = file_calls::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (file_calls::fsync(fd_.get()) != 0) {
    error_ = errno;
    return false;
  }
  return true;
}

}  // namespace avto
