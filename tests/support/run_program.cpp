/*
 * Runs a program to its end and collects its exit status and both output streams. Two pipes are
 * made, the child is spawned with their write ends as its standard output and error, and the
 * parent then drops its own copies of those ends. Both pipes are read to their end before the
 * child is waited for.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace avto::test {

namespace {

struct Pipe {
  int read = -1;
  int write = -1;
};

Pipe make_pipe() {
  int ends[2];
  // With close-on-exec the child does not inherit the pipe ends under their original numbers, only
  // the copies made for its output.
  if (pipe2(ends, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe: " + std::string(strerror(errno)));
  return {ends[0], ends[1]};
}

std::string_view variable_name(std::string_view entry) {
  // Without '=' find gives npos and substr keeps the whole entry, so a bare NAME is matched like
  // NAME=value.
  return entry.substr(0, entry.find('='));
}

// The test's environment with `changes` made.
std::vector<std::string> changed_environment(const std::vector<std::string>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view name = variable_name(*entry);
    // Each inherited variable named in the changes is left out here; the loop below adds back only
    // those given a value. With "A=1" inherited, "A=2" replaces it and "A" removes it.
    const bool changed = std::ranges::any_of(
        changes, [&](const std::string& c) { return variable_name(c) == name; });
    if (!changed) entries.emplace_back(*entry);
  }
  for (const std::string& change : changes)
    if (change.find('=') != std::string::npos) entries.push_back(change);
  return entries;
}

pid_t spawn(const std::string& program, const std::vector<std::string>& args,
            const std::filesystem::path& directory, const std::vector<std::string>& environment,
            const Pipe& out, const Pipe& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The duplicate does not carry the close-on-exec flag, so it stays open in the new program.
  posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The pointers in envp point into these strings, so the vector must stay alive and unchanged
  // until posix_spawn returns.
  std::vector<std::string> entries = changed_environment(environment);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (error != 0) throw std::runtime_error("posix_spawn: " + std::string(strerror(error)));
  return pid;
}

// Reads both pipes as the program writes, so that neither fills up and
// stops it, until it has closed both.
void drain(int out_fd, std::string& out, int err_fd, std::string& err) {
  pollfd fds[] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* into[] = {&out, &err};
  char buffer[65536];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report only a hang-up without POLLIN, so any event leads to a read,
      // whose 0 marks the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll ignores negative descriptors, so the other pipe can still be waited on; the loop
        // ends once both are -1.
        fds[i].fd = -1;
      }
    }
  }
}

}  // namespace

Finished run_without_terminal(const std::string& program, const std::vector<std::string>& args,
                              const std::filesystem::path& directory,
                              const std::vector<std::string>& environment) {
  const Pipe out = make_pipe();
  const Pipe err = make_pipe();
  const pid_t pid = spawn(program, args, directory, environment, out, err);
  // While the parent held a write end, the pipe would never report its end and drain would wait
  // forever.
  close(out.write);
  close(err.write);
  Finished run;
  drain(out.read, run.out, err.read, run.err);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace avto::test
