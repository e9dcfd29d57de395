#include "support/processes.h"

#include <sys/wait.h>
#include <unistd.h>

namespace avto::test {

long ended_process_id() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

}  // namespace avto::test
