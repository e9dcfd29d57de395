// A connection that cannot be made says why, in Russian and libpq's words,
// and never shows the password it was given.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "server/server_tables.h"
#include "server/test_server.h"

namespace avto {
namespace {

using test::TestDatabase;

// The reason the connection fails for, in UTF-8.
std::string failure_of(const std::string& conninfo) {
  try {
    ServerTables server(conninfo);
  } catch (const ServerError& e) {
    EXPECT_EQ(e.kind(), ServerError::Kind::unreachable);
    return cp866_to_utf8(e.reason());
  }
  ADD_FAILURE() << "connected: " << conninfo;
  return {};
}

// A wrong password in each form a connection string takes it, and a server
// that is not there: the reason the operator is given starts as given, has
// libpq's words where they tell more, and never the password.
TEST(ServerConnection, AConnectionThatCannotBeMadeSaysWhyWithoutThePassword) {
  TestDatabase db;
  db.let_role_create();
  const std::string port = test::test_server().port;
  const std::string role = test::test_server().role;
  // A port on this machine that nothing listens on: the test server's
  // database directory holds no socket for it either.
  const std::string dir = test::conninfo_value(test::test_server().directory);
  struct Case {
    std::string conninfo;
    std::string starts;
    std::string libpq;  // libpq's words in the reason; none when empty
    std::vector<std::string> hidden;
  };
  const std::string wrong_password = "неверный пароль или имя роли: ";
  const std::string authentication = "password authentication failed";
  const std::vector<std::string> secret = {"Secret"};
  const std::vector<std::string> hid_den = {"Hid", "den-77"};
  const Case cases[] = {
      {db.role_conninfo("Wrong-Secret 19"), wrong_password, authentication, secret},
      {"postgresql://" + role + ":Wrong-Secret19@127.0.0.1:" + port + "/" + db.name(),
       wrong_password, authentication, secret},
      {"postgresql://" + role + "@127.0.0.1:" + port + "/" + db.name() + "?password=Wrong-Secret19",
       wrong_password, authentication, secret},
      {"host=127.0.0.1 port=1 user=u password=Hidden-77 dbname=d",
       "сервер не принимает подключений: ", "", hid_den},
      {"host=" + dir + " port=1 user=u password=Hidden-77", "сервер не запущен: ", "", hid_den},
      {"postgresql://u:Hidden-77@127.0.0.1:1/d", "сервер не принимает подключений: ", "", hid_den},
      {"host=127.0.0.1 port=notaport password=Hidden-77",
       "строка подключения записана неверно: ", "", hid_den},
      {"password='Hid den-77' host", "строка подключения записана неверно: ", "", hid_den},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conninfo);
    const std::string reason = failure_of(c.conninfo);
    EXPECT_TRUE(reason.starts_with(c.starts)) << reason;
    if (!c.libpq.empty()) {
      EXPECT_NE(reason.find(c.libpq), std::string::npos) << reason;
    }
    for (const std::string& word : c.hidden)
      EXPECT_EQ(reason.find(word), std::string::npos) << reason;
  }
  EXPECT_NO_THROW(ServerTables(db.role_conninfo()));
}

TEST(ServerConnection, EveryFormOfAPasswordIsMaskedInAMessage) {
  struct Case {
    std::string conninfo;
    std::string message;
    std::string masked;
  };
  const Case cases[] = {
      {"host=h password=s3cr3t", "bad s3cr3t here s3cr3t", "bad *** here ***"},
      {"password='a b\\'c' host=h", "at a b'c.", "at ***."},
      {"postgresql://u:p%40ss@h/d", "uri p%40ss and p@ss", "uri *** and ***"},
      {"postgresql://u@h/d?password=qq99", "got qq99", "got ***"},
      // Unreadable: libpq quotes pieces of it, any of which may be the password.
      {"password=se cret", "missing \"=\" after \"cret\" in connection info string",
       "missing \"***\" after \"***\" in connection info string"},
      {"host=h password=Пароль-1", "libpq: «Пароль-1»", "libpq: «***»"},
      {"host=h", "no password at all", "no password at all"},
  };
  for (const Case& c : cases) EXPECT_EQ(without_password(c.message, c.conninfo), c.masked);
}

TEST(ServerConnection, LibpqsEnvironmentFillsInWhatTheConnectionStringLeavesOut) {
  TestDatabase db;
  ::setenv("PGHOST", "127.0.0.1", 1);
  ::setenv("PGPORT", test::test_server().port.c_str(), 1);
  ::setenv("PGUSER", test::test_server().role.c_str(), 1);
  ::setenv("PGPASSWORD", "Env-Wrong-5", 1);
  const std::string reason = failure_of("dbname=" + db.name());
  EXPECT_TRUE(reason.starts_with("неверный пароль или имя роли: ")) << reason;
  EXPECT_EQ(reason.find("Env-Wrong-5"), std::string::npos) << reason;
  ::setenv("PGPASSWORD", test::test_server().password.c_str(), 1);
  db.let_role_create();
  EXPECT_NO_THROW(ServerTables("dbname=" + db.name()).count());
  for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "PGPASSWORD"}) ::unsetenv(name);
}

}  // namespace
}  // namespace avto
