#include "dialogs/notices.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "dialogs/dialog_windows.h"
#include "support/screen_rows.h"
#include "support/scripted_console.h"
#include "support/scripted_terminal.h"
#include "system/cp866.h"
#include "widgets/message_box.h"

namespace avto {
namespace {

namespace key = test::key;
using test::cp;

const Notice outage{cp(" Общая база "), {cp("Нет связи с сервером базы:"), cp("сервер молчит")}};
const Notice refusal{cp(" Общая база "), {cp("Изменение не внесено.")}};

// The field the command reads after its notices.
std::optional<std::string> next_field(Console& console) {
  console.windows.set_cursor(3, 25);
  return console.lines.read_line();
}

// The storage's notices come without the operator asking for them: a key
// typed before one appeared is dropped with the bell, never taken as its key
// nor typed into the field after it.
TEST(Notices, AnswerOnlyToAKeyTypedAfterTheyAppeared) {
  using Script = std::function<void(test::ScriptedTerminal&)>;
  struct Case {
    const char* what;
    Notices notices;
    Script script;  // up to the last notice's key
    int bells;
  };
  const Case cases[] = {
      {"nothing typed ahead", {outage}, [](test::ScriptedTerminal& t) { t.pause().type("x"); }, 0},
      {"the field typed ahead, as the notice came",
       {outage},
       [](test::ScriptedTerminal& t) { t.type(cp("Нива")).pause().type("x"); },
       1},
      {"a menu's keys typed ahead",
       {outage},
       [](test::ScriptedTerminal& t) {
         t.type(key::down + key::down + key::enter).pause().type("x");
       },
       1},
      {"a key for each notice, each once it shows",
       {outage, refusal},
       [](test::ScriptedTerminal& t) { t.pause().type("x").pause().type("y"); },
       0},
      {"the second notice's key typed with the first's",
       {outage, refusal},
       [](test::ScriptedTerminal& t) { t.pause().type("xy").pause().type("z"); },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScriptedConsole run;
    c.script(run.terminal);
    run.terminal.type(cp("Лада") + key::enter);
    show_notices(run.console, c.notices);
    for (const Notice& notice : c.notices)
      EXPECT_TRUE(run.terminal.has_shown(notice.lines.front())) << cp866_to_utf8(notice.lines[0]);
    EXPECT_EQ(run.terminal.bells, c.bells);
    EXPECT_EQ(run.console.windows.depth(), 1) << "every notice is gone";
    EXPECT_EQ(next_field(run.console), cp("Лада")) << "only what was typed after";
    EXPECT_EQ(run.terminal.keys_left(), 0u);
  }
}

// A message the operator asked for keeps taking the keys typed ahead.
TEST(Notices, AMessageTheOperatorAskedForTakesTheKeyTypedAhead) {
  test::ScriptedConsole run;
  run.terminal.type(cp("Нива") + key::enter);
  tell_in_window(run.console, notice_window(outage.title), outage.lines);
  EXPECT_EQ(run.terminal.bells, 0);
  EXPECT_EQ(next_field(run.console), cp("ива"));
}

}  // namespace
}  // namespace avto
