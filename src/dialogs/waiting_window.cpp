#include "dialogs/waiting_window.h"

#include <optional>

#include "dialogs/dialog_windows.h"
#include "system/cp866.h"

namespace avto {

namespace {

// Shorter waits pass unseen, as any call does.
constexpr std::chrono::milliseconds unseen_wait{500};

constexpr WindowRequest waiting_window{.number = 91,
                                       .attr = 79,
                                       .frame_attr = 79,
                                       .title = " Общая база "_cp866,
                                       .top = 10,
                                       .left = 19,
                                       .height = 4,
                                       .width = 42};

}  // namespace

bool WaitingWindow::go_on(std::chrono::milliseconds waited) {
  if (waited < unseen_wait) return true;
  if (!shown_) {
    WindowStack& w = console_.windows;
    w.open_window(waiting_window);
    w.write_text(" Ждем ответа сервера базы..."_cp866);
    w.new_line();
    w.write_text(" Esc - не ждать, изменение сохранится"_cp866);
    shown_ = true;
  }
  while (const std::optional<Key> key = console_.keyboard.key_if_typed())
    if (key->kind() == Key::Kind::esc) return false;
  return true;
}

void WaitingWindow::over() {
  if (!shown_) return;
  console_.windows.remove_window();
  shown_ = false;
  console_.keyboard.drop_keys_typed_so_far();
}

}  // namespace avto
