/*
 * Appends through a descriptor opened with O_APPEND, creating the file for its owner alone.
 */
#include "files/append_file.h"

#include <fcntl.h>

#include <cerrno>

#include "files/file_calls.h"
#include "files/write_all.h"

namespace avto {

AppendFile::AppendFile(const std::string& name)
    : fd_(file_calls::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)) {
  if (!fd_.is_open()) error_ = errno;
}

bool AppendFile::append(std::string_view bytes) {
  // After a failed write fsync is skipped, so errno still tells of the write.
  if (!write_all(fd_.get(), bytes) || file_calls::fsync(fd_.get()) != 0) {
    error_ = errno;
    return false;
  }
  return true;
}

}  // namespace avto
