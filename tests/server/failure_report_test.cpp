// A server that cannot be used, as the error report tells the operator:
// the headline by the cause, then the reason in the operator's words with
// libpq's or the server's after them, and no name of the program's own.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "server/clerk_grants.h"
#include "server/schema.h"
#include "server/server_failure.h"
#include "server/server_tables.h"
#include "server/test_server.h"
#include "support/languages.h"
#include "support/records.h"
#include "support/screen_rows.h"
#include "support/scripted_console.h"
#include "system/cp866.h"
#include "system/error_log.h"
#include "widgets/fatal_report.h"

namespace avto {
namespace {

using test::TestDatabase;

// The error the server's failure in `use` makes.
ServerError failure_in(const std::function<void()>& use) {
  try {
    use();
  } catch (const ServerError& e) {
    return e;
  }
  ADD_FAILURE() << "the server did it";
  return ServerError(ServerError::Kind::unreachable, Wording());
}

// The report's rows of text, from its error line to its last row of the
// reason, joined by blanks: as the operator reads it.
struct Shown {
  std::string headline;
  std::string reason;
  std::string line;  // for standard error
};

// The line as it is in Russian, the screen's language.
Shown shown(const ServerError& error) {
  const test::MessagesIn russian(test::russian());
  test::ScriptedConsole run;
  run.terminal.type(" ");
  take_error_lines();
  show_fatal_report(run.console, server_failure(error));
  Shown s{test::trimmed_cells(run.console.screen, 10, 5, 70), {}, take_error_lines().at(0)};
  for (int row = 11; row < 24; ++row) {
    const std::string text = test::trimmed_cells(run.console.screen, row, 5, 70);
    if (text == "Press the SPACE bar") break;
    if (!text.empty()) s.reason += (s.reason.empty() ? "" : " ") + text;
  }
  return s;
}

TEST(ServerFailureReport, TheHeadlineTellsTheCauseAndTheReasonItsWords) {
  TestDatabase db;
  db.let_role_create();
  TestDatabase read_only;
  read_only.let_role_create();
  { ServerTables creates(read_only.role_conninfo()); }
  read_only.admin("ALTER DATABASE " + read_only.name() + " SET default_transaction_read_only = on");
  TestDatabase full;
  full.admin("ALTER DATABASE " + full.name() + " CONNECTION LIMIT 0");
  TestDatabase no_connect;
  no_connect.admin("REVOKE CONNECT ON DATABASE " + no_connect.name() + " FROM PUBLIC");
  TestDatabase no_grants;
  no_grants.admin(std::string(schema_sql()));
  const TestDatabase bare;
  const std::string role = test::test_server().role;
  struct Case {
    const char* what;
    std::function<void()> use;
    std::string headline;
    std::string reason;  // how it starts
    std::string server;  // the server's or libpq's words in it
  };
  const Case cases[] = {
      {"no server at the port", [] { ServerTables("host=127.0.0.1 port=1 password=Hidden-77"); },
       "Ошибка 3001: сервер базы недоступен",
       "сервер не принимает подключений: ", "Connection refused"},
      {"a wrong password", [&] { ServerTables(db.role_conninfo("Wrong-Secret-5")); },
       "Ошибка 3002: сервер базы отказал в доступе", "неверный пароль или имя роли: ",
       "FATAL: password authentication failed for user \"" + role + "\""},
      {"no right to connect", [&] { ServerTables(no_connect.role_conninfo()); },
       "Ошибка 3002: сервер базы отказал в доступе",
       "нет прав: ", "permission denied for database \"" + no_connect.name() + "\""},
      {"no grants on the tables",
       [&] { ServerTables(no_grants.role_conninfo(), ServerTables::Use::reading).load(); },
       "Ошибка 3002: сервер базы отказал в доступе",
       "нет прав: ", "ERROR: permission denied for table avto_schema"},
      {"a read-only server",
       [&] { ServerTables(read_only.role_conninfo()).enter(test::record(1), 1); },
       "Ошибка 3003: сервер базы только для чтения",
       "сервер не принимает изменений: ", "in a read-only transaction"},
      {"no connection to spare", [&] { ServerTables(full.role_conninfo()); },
       "Ошибка 3005: на сервере базы нет свободных подключений",
       "заняты все подключения, разрешенные роли или базе: ",
       "too many connections for database \"" + full.name() + "\""},
      {"no tables", [&] { ServerTables(bare.role_conninfo(), ServerTables::Use::reading); },
       "Ошибка 3006: таблиц регистра на сервере нет или они другой версии",
       "в базе нет таблиц регистра: их создает администратор", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Shown s = shown(failure_in(c.use));
    EXPECT_EQ(s.headline, c.headline);
    EXPECT_TRUE(s.reason.starts_with(c.reason)) << s.reason;
    // The reason's words as the server wrote them, whatever rows they fell on.
    std::string words = s.reason;
    for (std::size_t at = words.find("  "); at != std::string::npos; at = words.find("  "))
      words.erase(at, 1);
    EXPECT_NE(words.find(c.server), std::string::npos) << s.reason;
    EXPECT_EQ(s.reason.find("в connect"), std::string::npos);
    EXPECT_TRUE(s.line.starts_with("avto: ошибка " +
                                   c.headline.substr(std::string("Ошибка ").size()) + ": " +
                                   c.reason.substr(0, c.reason.size() - 2)))
        << s.line;
    EXPECT_EQ(s.line.find("Wrong-Secret"), std::string::npos);
    std::string english = error_report_line(server_failure(failure_in(c.use)));
    EXPECT_EQ(test::mixed_lines(english, test::english()), std::vector<std::string>{}) << english;
    for (std::size_t at = english.find("  "); at != std::string::npos; at = english.find("  "))
      english.erase(at, 1);
    EXPECT_NE(english.find(c.server), std::string::npos) << english;
  }
}

// Each kind of failure has its number, 3001 staying the one of a server
// out of reach.
TEST(ServerFailureReport, EveryKindHasTheNumberOfItsCause) {
  using Kind = ServerError::Kind;
  const std::pair<Kind, int> kinds[] = {
      {Kind::unreachable, 3001}, {Kind::refused, 3002},      {Kind::bad_record, 3002},
      {Kind::not_empty, 3002},   {Kind::read_only, 3003},    {Kind::unreadable, 3004},
      {Kind::full, 3005},        {Kind::newer_schema, 3006}, {Kind::old_schema, 3006},
      {Kind::no_tables, 3006},
  };
  for (const auto& [kind, number] : kinds) {
    const FatalError report = server_failure(ServerError(kind, Wording("why")));
    EXPECT_EQ(report.number(), number);
    EXPECT_EQ(report.operation(), "");
    EXPECT_EQ(report.reason(), "why");
  }
}

}  // namespace
}  // namespace avto
