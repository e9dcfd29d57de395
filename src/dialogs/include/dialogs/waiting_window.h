#pragma once

#include <chrono>

#include "storage/waiting.h"
#include "widgets/console.h"

namespace avto {

// The screen while the storage waits for the server: after half a second a
// small window says what it waits for, and Esc there stops the wait. Keys
// typed while the window stood are dropped when it goes, with the bell.
class WaitingWindow final : public Waiting {
 public:
  explicit WaitingWindow(Console& console) : console_(console) {}

  bool go_on(std::chrono::milliseconds waited) override;
  void over() override;

 private:
  Console& console_;
  bool shown_ = false;
};

}  // namespace avto
