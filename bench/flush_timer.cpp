#include "flush_timer.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "child_process.h"

namespace avto::bench {

namespace {

double flushing = 0;

int timed_flush(long call, int fd) {
  const double start = now_seconds();
  const int result = static_cast<int>(::syscall(call, fd));
  flushing += seconds_since(start);
  return result;
}

}  // namespace

double flush_seconds() {
  return flushing;
}

}  // namespace avto::bench

// Found before the C library's by every call in this program.
extern "C" int fsync(int fd) {
  return avto::bench::timed_flush(SYS_fsync, fd);
}

extern "C" int fdatasync(int fd) {
  return avto::bench::timed_flush(SYS_fdatasync, fd);
}
