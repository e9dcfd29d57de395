/*
 * Follows one new file in a directory through inotify. The constructor adds the watch, so it must
 * run before the file is created. wait_for reads the events, takes the first fitting created name,
 * keeps it for later calls and reports only events on that name.
 */
#include "e2e/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <utility>

namespace avto::e2e {

FileWatch::FileWatch(const std::filesystem::path& dir, std::string prefix, std::string other)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      prefix_(std::move(prefix)),
      other_(std::move(other)) {
  inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM);
}

FileWatch::~FileWatch() {
  close(fd_);
}

bool FileWatch::wait_for(std::uint32_t event, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 100) != 1) continue;
    alignas(inotify_event) char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      // Events vary in length, as the name follows the fixed part.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      const std::string file = e->len > 0 ? e->name : "";
      if (name_.empty() && (e->mask & IN_CREATE) && file.starts_with(prefix_) && file != other_)
        name_ = file;
      // Tested after the name is set, so the creation itself can be the awaited event.
      if (!name_.empty() && file == name_ && (e->mask & event)) return true;
    }
  }
  return false;
}

}  // namespace avto::e2e
