/*
 * Shows a window during long waits and turns Esc into a request to stop. go_on is called with the
 * time waited so far and returns false to stop; over ends the wait. Both rely on shown_, which
 * holds a value exactly while the window is open.
 */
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

bool WaitingWindow::go_on(For what, std::chrono::milliseconds waited) {
  // At 499 ms with no window the keyboard is not even read; at 500 ms the window opens. Once it is
  // open, a smaller time does not hide it.
  if (waited < unseen_wait && !shown_) return true;
  if (!shown_ || shown_->change != what.change || shown_->connecting != what.connecting) show(what);
  while (const std::optional<Key> key = console_.keyboard.key_if_typed())
    if (key->kind() == Key::Kind::esc) return false;
  return true;
}

// The window again in place when the wait goes on for something else: a
// connection made, then the answer waited for.
void WaitingWindow::show(For what) {
  WindowStack& w = console_.windows;
  // The old window goes first, so that one removal in over is enough.
  if (shown_) w.remove_window();
  w.open_window(waiting_window);
  w.write_text(what.connecting ? " Подключаемся к серверу базы..."_cp866
                               : " Ждем ответа сервера базы..."_cp866);
  w.new_line();
  w.write_text(what.change ? " Esc - не ждать, изменение сохранится"_cp866
                           : " Esc - не ждать"_cp866);
  shown_ = what;
}

void WaitingWindow::over() {
  // After an unseen wait the typed keys are left for the next input.
  if (!shown_) return;
  console_.windows.remove_window();
  shown_.reset();
  console_.keyboard.drop_keys_typed_so_far();
}

}  // namespace avto
