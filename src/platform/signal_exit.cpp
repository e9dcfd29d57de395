#include "platform/signal_exit.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace avto {

namespace {

char path_to_remove[4096];
volatile std::sig_atomic_t armed = 0;

}  // namespace

void remove_at_signal_exit(const std::string& path) {
  armed = 0;
  if (path.size() >= sizeof path_to_remove) return;
  std::memcpy(path_to_remove, path.c_str(), path.size() + 1);
  armed = 1;
}

void keep_at_signal_exit() {
  armed = 0;
}

void clean_up_at_signal_exit() {
  if (armed) unlink(path_to_remove);
}

}  // namespace avto
