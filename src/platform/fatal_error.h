#pragma once

#include <stdexcept>
#include <string>

namespace avto {

// A platform operation that cannot go on raises one of these; nothing in the
// program catches it but the top level, which shows the error report.
class FatalError : public std::runtime_error {
 public:
  FatalError(int number, std::string operation, std::string file_name = {}, long line = 0);

  int number() const { return number_; }
  const std::string& operation() const { return operation_; }
  const std::string& file_name() const { return file_name_; }
  long line() const { return line_; }  // 0 when no line was being read

 private:
  int number_;
  std::string operation_;
  std::string file_name_;
  long line_;
};

// The message that names error `number`.
const char* error_message(int number);

}  // namespace avto
