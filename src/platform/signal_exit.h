#pragma once

#include <string>

namespace avto {

// Files that the program removes when a signal ends it. The terminal's
// signal handler calls clean_up_at_signal_exit(); the owner of each file
// says when it may go.

// The journal, while it holds nothing unsaved.
void remove_at_signal_exit(const std::string& path);
void keep_at_signal_exit();

// The temporary file of a save under way, while it is not yet a complete
// copy that the next start may need. One write at a time has one.
void remove_temporary_at_signal_exit(const std::string& path);
void keep_temporary_at_signal_exit();

// Only async-signal-safe calls: it runs inside a signal handler.
void clean_up_at_signal_exit();

}  // namespace avto
