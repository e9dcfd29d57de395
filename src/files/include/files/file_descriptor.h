#pragma once

#include <utility>

namespace avto {

// An open file descriptor, closed when the owner goes, so that no early
// return or exception leaks one.
class FileDescriptor final {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { close(); }

  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = other.release();
    }
    return *this;
  }

  bool is_open() const { return fd_ >= 0; }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

  // Closes the descriptor if open; false when the close itself failed,
  // which for a file being written means its last data may be lost.
  bool close();

 private:
  int fd_ = -1;
};

}  // namespace avto
