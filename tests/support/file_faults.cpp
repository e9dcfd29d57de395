// Linked into a test program in place of the file layer's plain system
// calls, so that the file layer can be made to fail as a full or broken disk
// or a write-protected file would, for any user, root included.
#include "support/file_faults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/file_calls.h"

namespace avto {

namespace {

file_fault::Plan plan;
bool disk_full = false;
std::string write_protected;

}  // namespace

namespace file_fault {

void inject(Plan p) {
  plan = p;
  disk_full = false;
}

void write_protect(std::string name) {
  write_protected = std::move(name);
}

void clear() {
  inject({});
  write_protected.clear();
}

}  // namespace file_fault

namespace file_calls {

int open(const char* path, int flags, mode_t mode) {
  if ((flags & O_ACCMODE) != O_RDONLY && !write_protected.empty() && write_protected == path) {
    errno = EACCES;
    return -1;
  }
  return ::open(path, flags, mode);
}

ssize_t write(int fd, const void* data, std::size_t size) {
  if (disk_full) {
    errno = ENOSPC;
    return -1;
  }
  if (plan.short_block > 0 && --plan.short_block == 0) {
    disk_full = true;
    return ::write(fd, data, size / 2);
  }
  return ::write(fd, data, size);
}

int fsync(int fd) {
  if (plan.fail_sync) {
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}

}  // namespace file_calls

}  // namespace avto
