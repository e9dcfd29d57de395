#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_descriptor.h"
#include "files/text_file_writer.h"
#include "system/error_number.h"

namespace avto {

// Files read and written byte for byte, where text mode (text_line.h,
// text_file_writer.h) would change the line ends. Failures are FatalErrors, as
// there: 1027 when a file cannot be opened, created or read, 2001 when a write
// does not complete, both with the reason the system gave.

// Hands the file's bytes to `take` block by block, in order, until the end
// of the file or until `take` returns false. The file is opened as the text
// readers open theirs: without waiting, and only when it is a regular file.
void read_file_blocks(const std::string& name, const std::function<bool(std::string_view)>& take);

// Output to standard output; straight to a character device or a FIFO,
// which take the bytes as they come and cannot be replaced; or to a file
// written as a save writes one (TextFileWriter, its bytes as given): an
// existing file is replaced only once close() has written the new one
// completely.
class ByteOutput final {
 public:
  // An empty name or "-" stands for standard output, and so does a name of
  // the file standard output goes to (/dev/stdout). A FIFO is opened as a
  // shell's redirection opens it: once a reader has it open.
  explicit ByteOutput(const std::string& name);

  void write(std::string_view bytes);
  // Ends the output: the file is complete and in place; what went straight
  // out is flushed to the disk when the file there keeps it (a device or a
  // FIFO that keeps nothing has nothing to flush).
  void close();

 private:
  int out() const;
  [[noreturn]] void fail(ErrorNumber error, const char* operation, int system_error);

  std::string name_;                    // as failures name it
  std::optional<TextFileWriter> file_;  // none when written straight out
  FileDescriptor streamed_;             // the device or FIFO; none for standard output
};

}  // namespace avto
