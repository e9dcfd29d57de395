#pragma once

#include <string>
#include <string_view>

#include "files/file_descriptor.h"

namespace avto {

// A file that lines are appended to, each on the disk before append()
// returns, so that what was appended survives a crash or a power cut.
class AppendFile final {
 public:
  // Opens `name` for appending, creating it when absent; see is_open().
  explicit AppendFile(const std::string& name);

  bool is_open() const { return fd_.is_open(); }

  // Appends the bytes and flushes them to disk; false when either fails,
  // with the reason in error().
  bool append(std::string_view bytes);

  int error() const { return error_; }  // errno of the last failure

 private:
  FileDescriptor fd_;
  int error_ = 0;
};

}  // namespace avto
