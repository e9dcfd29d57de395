#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/notices.h"
#include "support/screen_rows.h"
#include "support/scripted_console.h"
#include "support/scripted_terminal.h"

namespace avto {
namespace {

using test::cp;

// The interior rows of a notice's window, whose frame starts on row 8,
// trailing blanks removed, down to its bottom frame.
std::vector<std::string> window_rows(const Screen& screen) {
  std::vector<std::string> rows;
  EXPECT_EQ(test::cells_utf8(screen, 8, 9, 1), "┌");
  for (int row = 9; row < screen_rows && test::cells_utf8(screen, row, 9, 1) == "│"; ++row)
    rows.push_back(test::trimmed_cells(screen, row, 10, 60));
  return rows;
}

// A short notice has the usual window; a long one its lines broken
// between words in a window as tall as they are, so that its first line
// stays in view; each waits for its key.
TEST(Notices, EachHasAWindowAsTallAsItsLinesBrokenBetweenWords) {
  test::ScriptedConsole run;
  run.console.windows.write_text(std::string(23 * 78, '.'));
  run.terminal.type("xy");
  const Notice short_one{
      cp(" Общая база "),
      {cp("Связь с сервером базы восстановлена."), cp("Внесено сохраненных изменений: 1.")}};
  const Notice long_one{
      cp(" Общая база "),
      {cp("Нет связи с сервером базы:"),
       cp("связь с сервером потеряна: FATAL:  terminating connection due to administrator "
          "command server closed the connection unexpectedly This probably means the server "
          "terminated abnormally before or while processing the request. connection to server "
          "at \"127.0.0.1\", port 5432 failed: Connection refused"),
       cp("Изменения других операторов не получены.")}};
  show_notices(run.console, {short_one, long_one});
  ASSERT_EQ(run.terminal.screens.size(), 2u);
  EXPECT_EQ(window_rows(run.terminal.screens[0]),
            (std::vector<std::string>{"Связь с сервером базы восстановлена.",
                                      "Внесено сохраненных изменений: 1.", "Нажмите любую клавишу",
                                      "", "", ""}));
  EXPECT_EQ(test::cells_utf8(run.terminal.screens[0], 15, 9, 1), "└");
  EXPECT_EQ(window_rows(run.terminal.screens[1]),
            (std::vector<std::string>{
                "Нет связи с сервером базы:",
                "связь с сервером потеряна: FATAL:  terminating connection",
                "due to administrator command server closed the connection",
                "unexpectedly This probably means the server terminated",
                "abnormally before or while processing the request.",
                "connection to server at \"127.0.0.1\", port 5432 failed:",
                "Connection refused",
                "Изменения других операторов не получены.",
                "Нажмите любую клавишу",
            }));
  EXPECT_EQ(test::cells_utf8(run.terminal.screens[1], 18, 9, 1), "└");
  EXPECT_EQ(run.terminal.keys_left(), 0u);
  EXPECT_EQ(test::row_utf8(run.console.screen, 12), "│" + std::string(78, '.') + "│")
      << "gone after its key";
}

}  // namespace
}  // namespace avto
