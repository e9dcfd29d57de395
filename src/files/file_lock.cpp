#include "files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_calls.h"
#include "files/file_identity.h"

namespace avto {

namespace {

// Readable by others too: another user's process can then still open it
// and be told by the lock.
constexpr mode_t lock_mode = 0644;

// A holder removes the file before giving the lock up, so a lock taken on
// a file no longer at the path guards nothing: it is taken again on the one
// there now. A few tries outlast any race of copies starting and ending.
constexpr int max_attempts = 8;

FileDescriptor open_lock_file(const std::string& path) {
  FileDescriptor fd(
      file_calls::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, lock_mode));
  if (!fd.is_open() && errno == EACCES)
    fd = FileDescriptor(file_calls::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  return fd;
}

bool still_at_path(int fd, const std::string& path) {
  struct stat opened, named;
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

FileLock::FileLock(std::string path) : path_(std::move(path)) {
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    FileDescriptor fd = open_lock_file(path_);
    if (!fd.is_open()) return;
    int taken;
    do {
      taken = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (taken != 0 && errno == EINTR);
    if (taken != 0) {
      state_ = errno == EWOULDBLOCK ? State::held_by_other : State::unavailable;
      return;
    }
    if (still_at_path(fd.get(), path_)) {
      fd_ = std::move(fd);
      state_ = State::held;
      at_signal_exit_.emplace(absolute_name(path_));
      return;
    }
  }
}

// No longer removed at a signal before it is removed here: once removed, the
// path may be another copy's lock.
FileLock::~FileLock() {
  at_signal_exit_.reset();
  if (state_ == State::held) ::unlink(path_.c_str());
}

}  // namespace avto
