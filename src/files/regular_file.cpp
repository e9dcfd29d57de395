#include "files/regular_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/file_calls.h"
#include "files/file_directory.h"
#include "system/failure_reason.h"

namespace avto {

namespace {

constexpr int max_link_hops = 40;

// A link that may not be followed, which has no errno either.
constexpr int foreign_link = -2;

// A file opened for reading, or why it was not: a directory, which opens,
// is EISDIR; anything else but a regular file is `not_regular`.
struct OpenedFile {
  FileDescriptor fd;
  int error = 0;
};

// Whether a symbolic link may be followed: it is the user's own, or its
// directory's owner's (the rule of the kernel's protected symlinks, applied
// in every directory), so that nobody can plant a link that makes the
// program read or replace a file it did not mean.
bool trusted_link(const std::string& path, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return true;
  const std::string dir = directory_of(path);
  struct stat st;
  return ::stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && st.st_uid == link.st_uid;
}

// Opened without waiting (a pipe without a writer would hold the program),
// then looked at: only a regular file is read.
OpenedFile open_for_reading(const std::string& name) {
  const std::string path = follow_links(name, "open");
  FileDescriptor fd(file_calls::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.is_open()) return {{}, errno};
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return {{}, errno};
  if (S_ISDIR(st.st_mode)) return {{}, EISDIR};
  if (!S_ISREG(st.st_mode)) return {{}, not_regular};
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return {std::move(fd), 0};
}

}  // namespace

FatalError not_opened_error(const char* operation, const std::string& name, int system_error,
                            long line) {
  const Wording reason = system_error == not_regular ? reason_text(FailureReason::not_regular_file)
                         : system_error == foreign_link ? reason_text(FailureReason::foreign_link)
                                                        : errno_reason(system_error);
  return FatalError(ErrorNumber::file_not_opened, operation, name, line, reason);
}

std::string follow_links(const std::string& name, const char* operation) {
  std::string path = name;
  int error = ELOOP;  // more links than the system itself would follow
  for (int hop = 0; hop < max_link_hops; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (!trusted_link(path, st)) {
      error = foreign_link;
      break;
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n < 0 || static_cast<std::size_t>(n) == sizeof target) {
      error = n < 0 ? errno : ENAMETOOLONG;
      break;
    }
    const std::string link(target, static_cast<std::size_t>(n));
    path = link.starts_with('/') ? link : directory_of(path) + link;
  }
  throw not_opened_error(operation, name, error);
}

FileDescriptor open_regular_file(const std::string& name) {
  OpenedFile file = open_for_reading(name);
  if (!file.fd.is_open()) throw not_opened_error("open", name, file.error);
  return std::move(file.fd);
}

bool readable_file_exists(const std::string& name) {
  const OpenedFile file = open_for_reading(name);
  if (file.fd.is_open()) return true;
  if (file.error == ENOENT || file.error == ENOTDIR) return false;
  throw not_opened_error("open", name, file.error);
}

}  // namespace avto
