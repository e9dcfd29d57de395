#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/error_number.h"
#include "platform/file_descriptor.h"

namespace avto {

// Files read and written byte for byte, where the text mode of text_file.h
// would change the line ends. Failures are FatalErrors, as there: 1027 when
// a file cannot be opened, created or read, 2001 when a write does not
// complete, both with the reason the system gave.

// Hands the file's bytes to `take` block by block, in order, until the end
// of the file or until `take` returns false.
void read_file_blocks(const std::string& name, const std::function<bool(std::string_view)>& take);

// Output to standard output, or to a file created or emptied for it.
class ByteOutput {
 public:
  // An empty name stands for standard output.
  explicit ByteOutput(const std::string& name);

  void write(std::string_view bytes);
  // Closes the file; a failed close may have lost the last bytes.
  void close();

 private:
  [[noreturn]] void fail(ErrorNumber error, const char* operation, int system_error);

  std::string name_;  // as the reports name it
  FileDescriptor file_;
  int fd_;  // file_'s, or standard output's
};

}  // namespace avto
