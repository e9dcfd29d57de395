/*
 * Builds the exception for a platform failure, looking up its English message from the number
 * during construction. what() therefore gives only the message; the number, operation, file name
 * and line are kept beside it for the report.
 */
#include "platform/fatal_error.h"

#include <iterator>

namespace avto {

namespace {

struct ErrorText {
  int number;
  const char* message;
};

constexpr ErrorText error_texts[] = {
    {1000, "the window does not fit the screen"},
    {1001, "cursor or field position outside the window"},
    {1003, "a line of the file is too long"},
    {1015, "window number outside 1 to 127"},
    {1016, "too many windows open"},
    {1027, "the file cannot be opened or created"},
    {1076, "the pending-key queue is full"},
    {1101, "an integer field is missing or out of range"},
    {1103, "a text field lacks a double quote"},
    {1107, "the line does not start with the record word avto"},
    {1108, "the record word is not followed by ("},
    {1109, "a field is not followed by , or )"},
    {2001, "a write to the file failed"},
    {5101, "the background window cannot be removed"},
};

}  // namespace

FatalError::FatalError(int number, std::string operation, std::string file_name, long line)
    : std::runtime_error(error_message(number)),
      number_(number),
      operation_(std::move(operation)),
      file_name_(std::move(file_name)),
      line_(line) {}

const char* error_message(int number) {
  for (const ErrorText& e : error_texts)
    if (e.number == number) return e.message;
  // Never null, which the constructor relies on: std::runtime_error must not be built from a null
  // pointer. Number 1002, for example, has no row and ends here.
  return "unknown error";
}

}  // namespace avto
