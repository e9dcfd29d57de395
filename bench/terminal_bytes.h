#pragma once

#include <cstdint>
#include <functional>

#include "widgets/console.h"

namespace avto::bench {

// The bytes the real terminal backend sends to an 80 x 25 xterm-256color
// pseudo-terminal while it shows the blank screen, takes a key, runs
// `command` (which may read one key more) and gives the terminal back.
std::uint64_t bytes_sent_to_terminal(const std::function<void(Console&)>& command);

}  // namespace avto::bench
