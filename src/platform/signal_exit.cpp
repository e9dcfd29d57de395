#include "platform/signal_exit.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace avto {

namespace {

// A path that a signal handler may read at any moment: it is used only
// while armed, and never changed while armed. Atomic, since the signal may
// reach a thread other than the one that arms it.
struct ExitFile {
  char path[4096];
  std::atomic<bool> armed = false;

  void arm(const std::string& name) {
    armed = false;
    if (name.size() >= sizeof path) return;
    std::memcpy(path, name.c_str(), name.size() + 1);
    armed = true;
  }
  void disarm() { armed = false; }
  void clean_up() const {
    if (armed) unlink(path);
  }
};

static_assert(std::atomic<bool>::is_always_lock_free, "read inside a signal handler");

ExitFile journal;
ExitFile temporary;

}  // namespace

void remove_at_signal_exit(const std::string& path) {
  journal.arm(path);
}

void keep_at_signal_exit() {
  journal.disarm();
}

void remove_temporary_at_signal_exit(const std::string& path) {
  temporary.arm(path);
}

void keep_temporary_at_signal_exit() {
  temporary.disarm();
}

void clean_up_at_signal_exit() {
  journal.clean_up();
  temporary.clean_up();
}

}  // namespace avto
