#pragma once

#include <cstdint>
#include <functional>

#include "platform/console.h"

namespace avto::bench {

struct TerminalRun {
  std::uint64_t bytes = 0;     // sent to the terminal, all told
  double command_seconds = 0;  // the command's own time, its screen sent
};

// The real terminal backend on an 80 x 25 xterm-256color pseudo-terminal, in
// a process of its own: `prepare` runs first (a load, say), then the backend
// shows the blank screen, takes a key, runs `command` (which may read one
// key more, typed already) and gives the terminal back.
TerminalRun run_on_terminal(const std::function<void()>& prepare,
                            const std::function<void(Console&)>& command);

}  // namespace avto::bench
