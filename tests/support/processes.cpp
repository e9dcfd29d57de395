#include "support/processes.h"

#include <sys/wait.h>
#include <unistd.h>

#include "support/files.h"

namespace avto::test {

long ended_process_id() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// The owner's id is the first field of the first line: journal(pid,...
void hand_journal_to_ended_process(const std::string& path) {
  std::string text = read_bytes(path);
  const std::size_t pid_from = text.find('(') + 1;
  text.replace(pid_from, text.find(',') - pid_from, std::to_string(ended_process_id()));
  write_bytes(path, text);
}

}  // namespace avto::test
