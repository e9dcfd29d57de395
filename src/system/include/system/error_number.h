#pragma once

#include <string_view>

#include "system/wording.h"

namespace avto {

// The numbered errors of the program; the number is what the reports print.
enum class ErrorNumber : int {
  window_off_screen = 1000,        // a window does not fit the screen
  position_outside_window = 1001,  // a cursor or field position outside the current window
  line_too_long = 1003,            // a line of a file is too long to read
  window_number_out_of_range = 1015,
  too_many_windows = 1016,
  file_not_opened = 1027,  // a file cannot be opened or created
  pending_keys_full = 1076,
  // A malformed line of the database file:
  bad_integer_field = 1101,
  text_field_unquoted = 1103,
  no_record_word = 1107,
  no_opening_parenthesis = 1108,
  no_field_separator = 1109,
  write_failed = 2001,
  background_removed = 5101,
  // The register's server cannot be used, by cause:
  server_unavailable = 3001,      // no connection, or it broke
  server_refused = 3002,          // a wrong password or role, no right to connect or to the tables
  server_read_only = 3003,        // a standby, or a database set read-only, refused a change
  server_rows_unreadable = 3004,  // the server's rows are not records the program can read
  server_full = 3005,             // no connection to spare on the server or its pooler
  server_tables_unusable = 3006,  // no tables of the register, or of a version not this program's
  out_of_memory = 203,            // the number of the heap running out in the text-mode runtime
};

// The message that names an error, in both languages; "unknown error" for
// any other number.
const Phrase& error_phrase(ErrorNumber number);

// Its words in code page 866, as the screen shows them.
std::string_view error_message(ErrorNumber number);

}  // namespace avto
