#pragma once

#include <sys/types.h>

#include <cstddef>

// The system calls through which the file layer opens, creates, writes,
// hands over and flushes files. The program links the plain ones of
// file_calls.cpp; tests link a version of their own in their place that can
// fail as a full or broken disk, a protected file or directory, or a user
// who may not give a file away would.
namespace avto::file_calls {

int open(const char* path, int flags, mode_t mode = 0);
int mkstemp(char* pattern);
int fchown(int fd, uid_t owner, gid_t group);
ssize_t write(int fd, const void* data, std::size_t size);
int fsync(int fd);

}  // namespace avto::file_calls
