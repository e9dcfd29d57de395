#pragma once

#include <stdexcept>
#include <string>

#include "system/error_number.h"
#include "system/wording.h"

namespace avto {

// A platform operation that cannot go on raises one of these; nothing in the
// program catches it but the top level, which shows the error report.
class FatalError final : public std::runtime_error {
 public:
  // `reason` says why a system call failed (see failure_reason.h), or why
  // the server could not be used; empty when the error is neither.
  FatalError(ErrorNumber error, std::string operation, std::string file_name = {}, long line = 0,
             Wording reason = {});

  ErrorNumber error() const { return error_; }
  int number() const { return static_cast<int>(error_); }  // as the reports print it
  const std::string& operation() const { return operation_; }
  const std::string& file_name() const { return file_name_; }
  long line() const { return line_; }                      // 0 when no line was being read
  std::string reason() const { return reason_.screen(); }  // in code page 866
  const Wording& reason_wording() const { return reason_; }

 private:
  ErrorNumber error_;
  std::string operation_;
  std::string file_name_;
  long line_;
  Wording reason_;
};

}  // namespace avto
