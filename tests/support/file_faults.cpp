// Linked into a test program in place of the file layer's plain system
// calls, so that the file layer can be made to fail as a full or broken disk,
// a protected file or directory, or a user other than root would, for any
// user, root included.
#include "support/file_faults.h"

#include <fcntl.h>
#include <stdlib.h>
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
std::string read_protected;

// Fails a call as the system does, with `error` in errno.
int refused(int error) {
  errno = error;
  return -1;
}

}  // namespace

namespace file_fault {

void inject(Plan p) {
  plan = p;
  disk_full = false;
}

void write_protect(std::string name) {
  write_protected = std::move(name);
}

void read_protect(std::string name) {
  read_protected = std::move(name);
}

void clear() {
  inject({});
  write_protected.clear();
  read_protected.clear();
}

}  // namespace file_fault

namespace file_calls {

int open(const char* path, int flags, mode_t mode) {
  const std::string& protected_name =
      (flags & O_ACCMODE) == O_RDONLY ? read_protected : write_protected;
  if (!protected_name.empty() && protected_name == path) return refused(EACCES);
  return ::open(path, flags, mode);
}

int mkstemp(char* pattern) {
  if (plan.directory_write_protected) return refused(EACCES);
  return ::mkstemp(pattern);
}

int fchown(int fd, uid_t owner, gid_t group) {
  if (plan.owner_fixed) return refused(EPERM);
  return ::fchown(fd, owner, group);
}

ssize_t write(int fd, const void* data, std::size_t size) {
  if (disk_full) return refused(ENOSPC);
  if (plan.short_block > 0 && --plan.short_block == 0) {
    disk_full = true;
    return ::write(fd, data, size / 2);
  }
  return ::write(fd, data, size);
}

int fsync(int fd) {
  if (plan.fail_sync) return refused(EIO);
  return ::fsync(fd);
}

}  // namespace file_calls

}  // namespace avto
