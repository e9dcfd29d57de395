#pragma once

#include <memory>
#include <stdexcept>

#include "terminal/terminal.h"

namespace avto {

// The terminal cannot be taken over; what() says why, in the user's language.
class TerminalUnavailable final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Takes over the controlling terminal: raw keys, no echo, colours, the
// alternate screen. The terminal is restored when the object is destroyed,
// and also when the program is ended by SIGTERM or SIGHUP. A terminal that
// goes away (a read gives the end of the file or fails) ends the program as
// SIGHUP does, status 129, whether or not the signal comes. Throws
// TerminalUnavailable when the terminal's type is unknown.
std::unique_ptr<Terminal> open_terminal();

}  // namespace avto
