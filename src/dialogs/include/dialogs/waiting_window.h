#pragma once

#include <chrono>
#include <optional>

#include "storage/waiting.h"
#include "widgets/console.h"

namespace avto {

// The screen while the storage waits for the server: after half a second a
// small window says what it waits for, and Esc there stops the wait. Keys
// typed while the window stood are dropped when it goes, with the bell.
class WaitingWindow final : public Waiting {
 public:
  explicit WaitingWindow(Console& console) : console_(console) {}

  bool go_on(For what, std::chrono::milliseconds waited) override;
  void over() override;

 private:
  void show(For what);

  Console& console_;
  std::optional<For> shown_;
};

}  // namespace avto
