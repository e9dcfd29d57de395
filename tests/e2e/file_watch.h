#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "e2e/pty_session.h"

namespace avto::e2e {

// Watches a directory (inotify) for the first file created there whose name
// starts with a prefix (and is not `other`), such as a save's temporary
// file, and for what then happens to it: a kill can be aimed at a moment of
// its writing.
class FileWatch {
 public:
  FileWatch(const std::filesystem::path& dir, std::string prefix, std::string other = {});
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Until that file has seen `event` (IN_CREATE, IN_MODIFY, ...); false
  // after the time-out.
  bool wait_for(std::uint32_t event, std::chrono::milliseconds timeout = default_timeout);

  // The file's name, once it has been created.
  const std::string& name() const { return name_; }

 private:
  int fd_;
  std::string prefix_;
  std::string other_;
  std::string name_;
};

}  // namespace avto::e2e
