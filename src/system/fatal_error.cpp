/*
 * Fills the exception; what() gets the error's screen text alone, while file, line and reason stay
 * in separate fields.
 */
#include "system/fatal_error.h"

namespace avto {

FatalError::FatalError(ErrorNumber error, std::string operation, std::string file_name, long line,
                       Wording reason)
    : std::runtime_error(std::string(error_message(error))),
      error_(error),
      operation_(std::move(operation)),
      file_name_(std::move(file_name)),
      line_(line),
      reason_(std::move(reason)) {}

}  // namespace avto
