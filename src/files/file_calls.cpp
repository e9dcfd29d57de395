// Nothing but the plain calls may live in this file: a test that links its
// own versions replaces the whole object file.
#include "files/file_calls.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace avto::file_calls {

int open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

int mkstemp(char* pattern) {
  return ::mkstemp(pattern);
}

int fchown(int fd, uid_t owner, gid_t group) {
  return ::fchown(fd, owner, group);
}

ssize_t write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

int fsync(int fd) {
  return ::fsync(fd);
}

}  // namespace avto::file_calls
