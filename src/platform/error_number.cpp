/*
 * Finds the fixed English message for an error number by a linear search of a constant table. The
 * messages are string literals, so the returned pointer stays valid for the whole run and nobody
 * frees it.
 */
#include "platform/error_number.h"

namespace avto {

namespace {

struct ErrorText {
  ErrorNumber number;
  const char* message;
};

// The search takes the first match, so a second row for the same number would never be seen.
constexpr ErrorText error_texts[] = {
    {ErrorNumber::window_off_screen, "the window does not fit the screen"},
    {ErrorNumber::position_outside_window, "cursor or field position outside the window"},
    {ErrorNumber::line_too_long, "a line of the file is too long"},
    {ErrorNumber::window_number_out_of_range, "window number outside 1 to 127"},
    {ErrorNumber::too_many_windows, "too many windows open"},
    {ErrorNumber::file_not_opened, "the file cannot be opened or created"},
    {ErrorNumber::pending_keys_full, "the pending-key queue is full"},
    {ErrorNumber::bad_integer_field, "an integer field is missing or out of range"},
    {ErrorNumber::text_field_unquoted, "a text field lacks a double quote"},
    {ErrorNumber::no_record_word, "the line does not start with the record word avto"},
    {ErrorNumber::no_opening_parenthesis, "the record word is not followed by ("},
    {ErrorNumber::no_field_separator, "a field is not followed by , or )"},
    {ErrorNumber::write_failed, "a write to the file failed"},
    {ErrorNumber::background_removed, "the background window cannot be removed"},
};

}  // namespace

const char* error_message(ErrorNumber number) {
  for (const ErrorText& e : error_texts)
    if (e.number == number) return e.message;
  // Reached by a number without a row, so callers get a text and never a null pointer.
  return "unknown error";
}

}  // namespace avto
