// A connection that cannot be made says why, in Russian and libpq's words,
// and never shows the password it was given.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "server/conninfo_passwords.h"
#include "server/server_tables.h"
#include "server/test_server.h"

namespace avto {
namespace {

using test::TestDatabase;

using Kind = ServerError::Kind;

// The reason the connection fails for, in UTF-8, when it fails as `kind`.
std::string failure_of(const std::string& conninfo, Kind kind = Kind::unreachable) {
  try {
    ServerTables server(conninfo);
  } catch (const ServerError& e) {
    EXPECT_EQ(e.kind(), kind);
    return cp866_to_utf8(e.reason());
  }
  ADD_FAILURE() << "connected: " << conninfo;
  return {};
}

// A wrong password in each form a connection string takes it, and a server
// that is not there: the reason the operator is given starts as given, has
// libpq's words where they tell more, untouched, and never the password,
// however short or however it is written.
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
    Kind kind;
    std::string starts;
    std::string libpq;  // libpq's words in the reason; none when empty
    std::vector<std::string> hidden;
  };
  const std::string wrong_password = "неверный пароль или имя роли: ";
  const std::string refused_port = "сервер не принимает подключений: ";
  const std::string unreadable = "строка подключения записана неверно: ";
  const std::string authentication = "password authentication failed";
  const std::string refused_at_port_1 =
      "connection to server at \"127.0.0.1\", port 1 failed: Connection refused Is the server "
      "running on that host and accepting TCP/IP connections?";
  const std::vector<std::string> secret = {"Secret"};
  const std::vector<std::string> hid_den = {"Hid", "den-77"};
  const Case cases[] = {
      {db.role_conninfo("Wrong-Secret 19"), Kind::refused, wrong_password, authentication, secret},
      {"postgresql://" + role + ":Wrong-Secret19@127.0.0.1:" + port + "/" + db.name(),
       Kind::refused, wrong_password, authentication, secret},
      {"postgresql://" + role + "@127.0.0.1:" + port + "/" + db.name() + "?password=Wrong-Secret19",
       Kind::refused, wrong_password, authentication, secret},
      {"host=127.0.0.1 port=1 user=u password=Hidden-77 dbname=d", Kind::unreachable, refused_port,
       "", hid_den},
      {"host=" + dir + " port=1 user=u password=Hidden-77", Kind::unreachable,
       "сервер не запущен: ", "", hid_den},
      {"postgresql://u:Hidden-77@127.0.0.1:1/d", Kind::unreachable, refused_port, "", hid_den},
      {"host=127.0.0.1 port=notaport password=Hidden-77", Kind::unreachable, unreadable,
       "invalid integer value \"notaport\" for connection option \"port\"", hid_den},
      {"password='Hid den-77' host", Kind::unreachable, unreadable,
       "missing \"=\" after \"host\" in connection info string", hid_den},
      // Passwords whose text stands in libpq's words, which stay as they are.
      {"host=127.0.0.1 port=1 password=on", Kind::unreachable, refused_port, refused_at_port_1, {}},
      {"host=127.0.0.1 port=1 password=1", Kind::unreachable, refused_port, refused_at_port_1, {}},
      {"host=127.0.0.1 port=1 password=a", Kind::unreachable, refused_port, refused_at_port_1, {}},
      {db.role_conninfo("failed"),
       Kind::refused,
       wrong_password,
       "password authentication failed for user \"" + role + "\"",
       {}},
      // Unreadable: only the pieces libpq quotes from the password are masked.
      {"host=127.0.0.1 password=Hid den-77", Kind::unreachable, unreadable,
       "missing \"=\" after \"***\" in connection info string", hid_den},
      {"postgresql://u:Hid%zzden-77@127.0.0.1:1/d", Kind::unreachable, unreadable,
       "invalid percent-encoded token: \"***\"", hid_den},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conninfo);
    const std::string reason = failure_of(c.conninfo, c.kind);
    EXPECT_TRUE(reason.starts_with(c.starts)) << reason;
    if (!c.libpq.empty()) {
      EXPECT_NE(reason.find(c.libpq), std::string::npos) << reason;
    }
    for (const std::string& word : c.hidden)
      EXPECT_EQ(reason.find(word), std::string::npos) << reason;
  }
  EXPECT_NO_THROW(ServerTables(db.role_conninfo()));
}

// A connection string, or a piece of one, in a message: each form of a
// password there is masked.
TEST(ServerConnection, EveryFormOfAPasswordIsMaskedInAMessage) {
  struct Case {
    std::string conninfo;
    std::string message;
    std::string masked;
  };
  const Case cases[] = {
      {"host=h password=s3cr3t", "bad host=h password=s3cr3t here", "bad host=h password=*** here"},
      {"password='a b\\'c' host=h", "at password='a b\\'c'.", "at password='***'."},
      {"host=h password=se\\ cret", "in \"host=h password=se\\ cret\"",
       "in \"host=h password=***\""},
      {"postgresql://u:p%40ss@h/d", "uri \"postgresql://u:p%40ss@h/d\"",
       "uri \"postgresql://u:***@h/d\""},
      {"postgresql://u@h/d?password=qq99&sslmode=x",
       "got postgresql://u@h/d?password=qq99&sslmode=x",
       "got postgresql://u@h/d?password=***&sslmode=x"},
      // Unreadable: libpq quotes pieces of it, which may be the password's.
      {"password=se cret", "missing \"=\" after \"cret\" in connection info string",
       "missing \"=\" after \"***\" in connection info string"},
      {"host=h password=Пароль-1", "в строке password=Пароль-1 dbname=d",
       "в строке password=*** dbname=d"},
      {"host=h", "no password at all", "no password at all"},
  };
  for (const Case& c : cases) EXPECT_EQ(without_password(c.message, c.conninfo), c.masked);
}

// The password is masked where it stands as a value, and nowhere else: a
// short one, or one that is a word of the message, leaves the message as
// libpq wrote it, and where stars would fall tells nothing.
TEST(ServerConnection, ThePasswordIsMaskedOnlyWhereItStandsAsAValue) {
  struct Case {
    std::string conninfo;
    std::string message;
    std::string masked;  // the message itself when empty
  };
  const std::string refused =
      "connection to server at \"127.0.0.1\", port 4739 failed: Connection refused\n\tIs the "
      "server running on that host and accepting TCP/IP connections?\n";
  const std::string failed = "FATAL:  password authentication failed for user \"clerk\"";
  const Case cases[] = {
      {"host=127.0.0.1 port=4739 password=on", refused, ""},
      {"host=127.0.0.1 port=4739 password=1", refused, ""},
      {"host=127.0.0.1 port=4739 password=a", refused, ""},
      {"host=127.0.0.1 port=4739 password=7", refused, ""},
      {"user=clerk password=failed", failed, ""},
      {"user=clerk password=FATAL", failed, ""},
      {"postgresql://clerk:on@127.0.0.1:4739/d", refused, ""},
      {"postgresql://clerk@127.0.0.1:4739/d?password=server", refused, ""},
      // A quoted piece that is another value's text as well is masked.
      {"user=clerk password=clerk", failed,
       "FATAL:  password authentication failed for user \"***\""},
      // Blanks, quotes and backslashes, quoted as libpq reads them.
      {"password='it\\'s \\\\ on' host", "missing \"=\" after \"host\" in connection info string",
       ""},
      {"password='it\\'s \\\\ on' host", "password='it\\'s \\\\ on' host", "password='***' host"},
      {"password=a b=c", "invalid connection option \"b\"", "invalid connection option \"***\""},
      {"host=h password='Hid den' sslmode",
       "missing \"=\" after \"sslmode\" in connection info string", ""},
      // Percent escapes in URIs, and an "@" the password holds.
      {"postgresql://u:p%20w%27d@h/d",
       "invalid URI propagated to internal parser routine: \"postgresql://u:p%20w%27d@h/d\"",
       "invalid URI propagated to internal parser routine: \"postgresql://u:***@h/d\""},
      {"postgresql://u:p%zz@h/d", "invalid percent-encoded token: \"p%zz\"",
       "invalid percent-encoded token: \"***\""},
      {"postgresql://u:p@ss@127.0.0.1:1/d",
       "could not translate host name \"ss@127.0.0.1\" to address: Name or service not known",
       "could not translate host name \"***@127.0.0.1\" to address: Name or service not known"},
      {"postgresql://u@h/d?password=q&x",
       "missing key/value separator \"=\" in URI query parameter: \"x\"",
       "missing key/value separator \"=\" in URI query parameter: \"***\""},
      {"postgresql://u@h/d?password=q&sslmode", "invalid URI query parameter: \"sslmode\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conninfo + " | " + c.message);
    EXPECT_EQ(without_password(c.message, c.conninfo), c.masked.empty() ? c.message : c.masked);
  }
}

// Where the passwords of a connection string stand, as the process list's
// copy of it is overwritten: each form, and the words meant as the
// password's that libpq would not take as such.
TEST(ServerConnection, ThePasswordsOfAConnectionStringAreFoundInEveryForm) {
  const auto crossed = [](std::string conninfo) {
    for (const TextSpan span : password_spans(conninfo))
      for (std::size_t i = span.begin; i < span.end; ++i) conninfo[i] = 'x';
    return conninfo;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"host=h password=s3cr3t dbname=d", "host=h password=xxxxxx dbname=d"},
      {"password = 'a b\\'c' host=h", "password = 'xxxxxx' host=h"},
      {"password=se\\ cret port=1", "password=xxxxxxxx port=1"},
      {"password=se cret port=1", "password=xxxxxxx port=1"},
      {"password=one user=u password=two", "password=xxx user=u password=xxx"},
      {"password='' host=h", "password='' host=h"},
      {"password= host=h", "password= xxxxxx"},  // libpq's value after blanks
      {"host=h user=password", "host=h user=password"},
      {"postgresql://u:p%40ss@h:5432/d", "postgresql://u:xxxxxx@h:5432/d"},
      {"postgresql://u:p@ss@h/d", "postgresql://u:xxxx@h/d"},
      {"postgres://u@h/d?sslmode=require&password=qq&x&user=v",
       "postgres://u@h/d?sslmode=require&password=xxxx&user=v"},
      {"postgresql://u@h/d?application_name=a@b", "postgresql://u@h/d?application_name=a@b"},
      {"postgresql://", "postgresql://"},
  };
  for (const auto& [conninfo, expected] : cases) EXPECT_EQ(crossed(conninfo), expected) << conninfo;
}

TEST(ServerConnection, LibpqsEnvironmentFillsInWhatTheConnectionStringLeavesOut) {
  TestDatabase db;
  ::setenv("PGHOST", "127.0.0.1", 1);
  ::setenv("PGPORT", test::test_server().port.c_str(), 1);
  ::setenv("PGUSER", test::test_server().role.c_str(), 1);
  ::setenv("PGPASSWORD", "Env-Wrong-5", 1);
  const std::string reason = failure_of("dbname=" + db.name(), Kind::refused);
  EXPECT_TRUE(reason.starts_with("неверный пароль или имя роли: ")) << reason;
  EXPECT_EQ(reason.find("Env-Wrong-5"), std::string::npos) << reason;
  ::setenv("PGPASSWORD", test::test_server().password.c_str(), 1);
  db.let_role_create();
  EXPECT_NO_THROW(ServerTables("dbname=" + db.name()).count());
  for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "PGPASSWORD"}) ::unsetenv(name);
}

}  // namespace
}  // namespace avto
