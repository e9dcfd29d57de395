// Linked into a test program in place of the file layer's plain system
// calls, so that the file layer can be made to fail as a full or broken disk,
// a protected file or directory, or a user other than root would, for any
// user, root included.
#include "support/file_faults.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <string>
#include <utility>

#include "files/file_calls.h"

namespace avto {

namespace {

file_fault::Plan plan;
bool disk_full = false;
std::string write_protected;
std::string read_protected;
file_fault::Kill kill_plan;
std::map<int, std::string> opened_as;
std::string interrupted_open;     // the name whose next open runs `meanwhile`
std::function<void()> meanwhile;  // the name each descriptor was opened by; "" from mkstemp

// Fails a call as the system does, with `error` in errno.
int refused(int error) {
  errno = error;
  return -1;
}

// Whether this call of `call` on `fd` is the one the kill is aimed at.
bool aimed_at(file_fault::Call call, int fd) {
  if (kill_plan.call != call || fd < 0) return false;
  const auto name = opened_as.find(fd);
  if (name == opened_as.end() || name->second != kill_plan.file) return false;
  return --kill_plan.nth == 0;
}

[[noreturn]] void killed() {
  std::raise(kill_plan.signal);
  _exit(128 + kill_plan.signal);  // a handler that returned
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

void kill_at(Kill kill) {
  kill_plan = std::move(kill);
}

void after_open(std::string name, std::function<void()> then) {
  interrupted_open = std::move(name);
  meanwhile = std::move(then);
}

void clear() {
  after_open({}, {});
  inject({});
  kill_at({});
  write_protected.clear();
  read_protected.clear();
}

}  // namespace file_fault

namespace file_calls {

int open(const char* path, int flags, mode_t mode) {
  const std::string& protected_name =
      (flags & O_ACCMODE) == O_RDONLY ? read_protected : write_protected;
  if (!protected_name.empty() && protected_name == path) return refused(EACCES);
  const int fd = ::open(path, flags, mode);
  if (fd >= 0) opened_as[fd] = path;
  if ((flags & O_TRUNC) && aimed_at(file_fault::Call::truncate, fd)) killed();
  if (fd >= 0 && meanwhile && interrupted_open == path) std::exchange(meanwhile, {})();
  return fd;
}

int mkstemp(char* pattern) {
  if (plan.directory_write_protected) return refused(EACCES);
  const int fd = ::mkstemp(pattern);
  if (fd >= 0) opened_as[fd] = "";
  if (aimed_at(file_fault::Call::create, fd)) killed();
  return fd;
}

int fchown(int fd, uid_t owner, gid_t group) {
  if (plan.owner_fixed) return refused(EPERM);
  return ::fchown(fd, owner, group);
}

ssize_t write(int fd, const void* data, std::size_t size) {
  if (disk_full) return refused(ENOSPC);
  if (plan.short_block > 0) {
    --plan.short_block;
    if (plan.short_block == 0) {
      disk_full = true;
      return ::write(fd, data, size / 2);
    }
  }
  if (aimed_at(file_fault::Call::write, fd)) {
    [[maybe_unused]] const ssize_t stored = ::write(fd, data, kill_plan.halfway ? size / 2 : size);
    killed();
  }
  return ::write(fd, data, size);
}

int fsync(int fd) {
  if (plan.fail_sync) return refused(EIO);
  const int done = ::fsync(fd);
  if (aimed_at(file_fault::Call::flush, fd)) killed();
  return done;
}

}  // namespace file_calls

}  // namespace avto
