/*
 * Runs work in a forked child and brings its string back through a pipe, and times work by wall
 * clock and CPU time. In output_of_child() the child writes the result and exits, while the parent
 * reads to end of file and then checks the exit status. timed() brackets one run with both clocks,
 * and best_of() repeats it, keeping the run with the shortest wall time.
 */
#include "child_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>

namespace avto::bench {

namespace {

void send_all(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A failed write ends the sending but leaves the exit status at 0; measured_in_child() notices
    // the short result by its size.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string receive_all(int fd) {
  std::string bytes;
  char block[4096];
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
    bytes.append(block, static_cast<std::size_t>(n));
  return bytes;
}

// The child never returns: it leaves by _exit, without the parent's exit
// handlers and buffers.
[[noreturn]] void run_as_child(const std::function<std::string()>& work, int out) {
  int status = 0;
  try {
    send_all(out, work());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "measurement failed: %s\n", e.what());
    status = 1;
  } catch (...) {
    status = 1;
  }
  std::fflush(stderr);
  _exit(status);
}

}  // namespace

std::string output_of_child(const std::function<std::string()>& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("no pipe for a measurement");
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot start a measurement");
  if (child == 0) {
    ::close(pipe_fds[0]);
    run_as_child(work, pipe_fds[1]);
  }
  ::close(pipe_fds[1]);
  // Reading comes before waitpid(): a child whose result overfills the pipe blocks until it is
  // drained. The parent's own write end is closed first, or end of file would never come.
  const std::string bytes = receive_all(pipe_fds[0]);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("a measurement failed in its process");
  return bytes;
}

double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double seconds_since(double start) {
  return now_seconds() - start;
}

Timed timed(const std::function<void()>& work) {
  const double cpu = cpu_seconds();
  const double start = now_seconds();
  work();
  // Braces evaluate left to right, so the wall clock stops before getrusage() is called again.
  return {seconds_since(start), cpu_seconds() - cpu};
}

Timed faster(Timed a, Timed b) {
  return a.seconds <= b.seconds ? a : b;
}

Timed best_of(int runs, const std::function<void()>& work) {
  Timed best = timed(work);
  for (int run = 1; run < runs; ++run) best = faster(best, timed(work));
  return best;
}

}  // namespace avto::bench
