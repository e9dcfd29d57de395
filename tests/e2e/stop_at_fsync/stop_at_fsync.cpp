// Preloaded into the program under test: once the file that
// AVTO_STOP_AT_FSYNC names exists, the program stops (SIGSTOP) at each
// fsync, before it flushes, so that a test can kill it just there: after
// the bytes of a write are in the file, before they are on the disk.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

extern "C" int fsync(int fd) {
  static const char* const armed_by = std::getenv("AVTO_STOP_AT_FSYNC");
  if (armed_by && ::access(armed_by, F_OK) == 0) ::raise(SIGSTOP);
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
