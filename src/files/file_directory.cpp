/*
 * Cuts a path at its last slash and opens the directory before it just long enough to flush it.
 */
#include "files/file_directory.h"

#include <fcntl.h>

#include "files/file_calls.h"
#include "files/file_descriptor.h"

namespace avto {

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // Keeping the slash makes "/x" give "/", not an empty string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void sync_directory_of(const std::string& path) {
  const std::string dir = directory_of(path);
  // open() rejects an empty path, so a bare name means ".".
  const FileDescriptor fd(
      file_calls::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.is_open()) file_calls::fsync(fd.get());
}

}  // namespace avto
