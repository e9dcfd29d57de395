#pragma once

#include <memory>

#include "platform/terminal.h"

namespace avto {

// Takes over the controlling terminal: raw keys, no echo, colours, the
// alternate screen. The terminal is restored when the object is destroyed,
// and also when the program is ended by SIGTERM or SIGHUP.
std::unique_ptr<Terminal> open_terminal();

}  // namespace avto
