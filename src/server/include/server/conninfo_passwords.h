#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace avto {

// Where a password stands as a value in a libpq connection string, and the
// password kept out of what the program shows.

// Bytes [begin, end) of a text.
struct TextSpan {
  std::size_t begin = 0;
  std::size_t end = 0;

  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The passwords of a connection string as its writer meant them, in order:
// the value of each password=... (inside its quotes, when quoted), and the
// words after an unquoted one up to the next keyword libpq knows, which are
// the password's own when it held a blank; a postgresql:// URI's password
// between user: and the last @ before the host, and the value of each
// password= of its query, up to the next parameter libpq knows.
std::vector<TextSpan> password_spans(std::string_view conninfo);

// `message` (libpq's or the server's) with each password of `conninfo`
// replaced by "***" where it stands as a value: in the password=... of a
// connection string, and the password of a URI, anywhere in the message;
// and in a quoted piece of the message that is a piece of `conninfo`
// where a password of it stands, as libpq quotes pieces of a connection
// string it cannot read. Elsewhere the message is left as it is, even where
// the password's text happens to stand.
std::string without_password(std::string_view message, std::string_view conninfo);

}  // namespace avto
