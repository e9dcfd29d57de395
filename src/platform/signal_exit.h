#pragma once

#include <string>

namespace avto {

// A file that the program removes when a signal ends it: the journal, while
// it holds nothing unsaved. The terminal's signal handler calls
// clean_up_at_signal_exit(); the owner of the file says when it may go.

void remove_at_signal_exit(const std::string& path);
void keep_at_signal_exit();

// Only async-signal-safe calls: it runs inside a signal handler.
void clean_up_at_signal_exit();

}  // namespace avto
