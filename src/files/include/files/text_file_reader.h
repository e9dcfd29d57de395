#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_descriptor.h"
#include "files/read_buffer.h"
#include "files/text_line.h"

namespace avto {

// Reads a file line by line in text mode (text_line.h). A file that cannot
// be opened or read is FatalError 1027 (regular_file.h); a line too long to
// read is 1003, without a reason, with the line's number.
class TextFileReader final {
 public:
  static constexpr std::size_t max_line_length = max_text_line_length;

  explicit TextFileReader(std::string name);
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  // The next line, valid until the next call; no value at the end of the
  // file.
  std::optional<std::string_view> next_line();

  // The number of the line last returned, from 1.
  long line_number() const { return line_number_; }
  const std::string& name() const { return name_; }

 private:
  bool fill();
  std::string_view take_line(std::size_t length, bool ended);

  std::string name_;
  FileDescriptor fd_;
  ReadBuffer buffer_;
  bool at_eof_ = false;
  long line_number_ = 0;
  std::string blanked_;
};

}  // namespace avto
