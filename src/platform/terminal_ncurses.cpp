// Placeholder until the ncurses backend lands.
#include "platform/terminal_backend.h"

namespace avto {
std::unique_ptr<Terminal> open_terminal() { return nullptr; }
}  // namespace avto
