#pragma once

#include <sys/types.h>

#include <cstddef>

// The system calls through which the file layer opens, writes and flushes
// files. The program links the plain ones of file_calls.cpp; tests link a
// version of their own in their place that can fail as a full or broken disk
// or a write-protected file would.
namespace avto::file_calls {

int open(const char* path, int flags, mode_t mode = 0);
ssize_t write(int fd, const void* data, std::size_t size);
int fsync(int fd);

}  // namespace avto::file_calls
