#pragma once

#include <chrono>

namespace avto {

// What a storage tells while it waits for something outside the program
// (a server's answer), so that the screen answers meanwhile: asked again
// and again while the wait lasts, and told when it is over.
class Waiting {
 public:
  // What the wait is for: whether a change of the operator's goes with it
  // (kept if the wait is stopped), and whether the server is still being
  // connected to or has been asked.
  struct For {
    bool change = false;
    bool connecting = false;
  };

  virtual ~Waiting() = default;
  // Whether to go on waiting, `waited` into the wait: false when the
  // operator would rather not.
  virtual bool go_on(For what, std::chrono::milliseconds waited) = 0;
  // The wait is over, however it ended.
  virtual void over() = 0;
};

}  // namespace avto
