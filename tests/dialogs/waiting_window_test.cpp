/*
 * Drives WaitingWindow through a scripted console, passing the length of the wait to go_on as an
 * argument, so no test really waits. go_on returns true while the wait may continue and false once
 * Esc has been typed; over ends the wait.
 */
#include "dialogs/waiting_window.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/scripted_console.h"
#include "support/scripted_terminal.h"
#include "system/cp866.h"

namespace avto {
namespace {

using std::chrono::milliseconds;
using test::cp;

// The window says what the wait is for, and changes when the wait goes on
// for something else; a short wait passes unseen.
TEST(WaitingWindow, SaysWhatTheStorageWaitsFor) {
  struct Case {
    Waiting::For what;
    const char* first;
    const char* second;
  };
  // The two flags work independently: connecting picks the first line, change picks what the Esc
  // line promises.
  const Case cases[] = {
      {{.change = true, .connecting = false},
       " Ждем ответа сервера базы...",
       " Esc - не ждать, изменение сохранится"},
      {{.change = false, .connecting = false}, " Ждем ответа сервера базы...", " Esc - не ждать "},
      {{.change = true, .connecting = true},
       " Подключаемся к серверу базы...",
       " Esc - не ждать, изменение сохранится"},
      {{.change = false, .connecting = true},
       " Подключаемся к серверу базы...",
       " Esc - не ждать "},
  };
  for (const Case& c : cases) {
    test::ScriptedConsole session;
    WaitingWindow window(session.console);
    // At 200 ms nothing may be shown yet, at 600 ms both lines must be, so the delay lies between
    // the two.
    EXPECT_TRUE(window.go_on(c.what, milliseconds(200)));
    EXPECT_FALSE(session.terminal.has_shown(cp(c.first))) << c.first;
    EXPECT_TRUE(window.go_on(c.what, milliseconds(600)));
    EXPECT_TRUE(session.terminal.has_shown(cp(c.first))) << c.first;
    EXPECT_TRUE(session.terminal.has_shown(cp(c.second))) << c.second;
    window.over();
  }
}

TEST(WaitingWindow, EscStopsTheWait) {
  test::ScriptedConsole session;
  WaitingWindow window(session.console);
  const Waiting::For what{.change = true, .connecting = true};
  EXPECT_TRUE(window.go_on(what, milliseconds(600)));
  // Typed once the window is up, so the next go_on finds it.
  session.terminal.type("\x1b");
  EXPECT_FALSE(window.go_on(what, milliseconds(700)));
  window.over();
}

}  // namespace
}  // namespace avto
