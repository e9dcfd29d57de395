// The PgBouncer in front of the test server, as the tests that go through it
// rely on it: in transaction mode, a few server connections for many
// clients, any database, and passwords checked.

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/sql_client.h"
#include "server/test_server.h"

namespace avto {
namespace {

using test::SqlClient;
using test::TestDatabase;

// The pool of server connections for each database and role.
constexpr std::size_t pool_size = 3;

// Twenty clients at once, each in a transaction that takes a while: every
// transaction stays on one server connection from start to end, and the
// clients take turns on no more server connections than the pool has, as
// the server itself counts them.
TEST(Pooler, TwentyClientsAtOnceTakeTurnsOnThePoolATransactionEach) {
  TestDatabase db;
  constexpr int clients = 20;
  std::mutex mutex;
  std::set<std::string> backends;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&] {
      try {
        SqlClient client(db.pooler_conninfo());
        client.value("BEGIN");
        const std::string first = client.value("SELECT pg_backend_pid()");
        client.value("SELECT pg_sleep(0.02)");
        const std::string last = client.value("SELECT pg_backend_pid()");
        client.value("COMMIT");
        const std::lock_guard lock(mutex);
        if (first != last) failures.push_back("one transaction on " + first + " and " + last);
        backends.insert(first);
      } catch (const std::exception& e) {
        const std::lock_guard lock(mutex);
        failures.emplace_back(e.what());
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_GE(backends.size(), 1U);
  EXPECT_LE(backends.size(), pool_size);
  const std::string on_server = db.admin(
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND usename = '" +
      test::test_server().role + "'");
  EXPECT_GE(std::stoul(on_server), 1U);
  EXPECT_LE(std::stoul(on_server), pool_size);
}

// Clients that stay connected give their server connection back after each
// transaction: more of them than the pool has connections all answer, in
// turn, on the pool's connections (a pooler that kept one for a client's
// whole session would leave the others waiting).
TEST(Pooler, ClientsThatStayConnectedShareServerConnections) {
  TestDatabase db;
  std::vector<SqlClient> clients;
  for (std::size_t i = 0; i < 2 * pool_size; ++i) clients.emplace_back(db.pooler_conninfo());
  std::set<std::string> backends;
  for (int round = 0; round < 2; ++round)
    for (SqlClient& client : clients) backends.insert(client.value("SELECT pg_backend_pid()"));
  EXPECT_LE(backends.size(), pool_size);
}

// A user with a password to a database through the pooler.
std::string through_pooler(const std::string& user, const std::string& password,
                           const std::string& database) {
  return "host=127.0.0.1 port=" + test::test_server().pooler_port + " user=" + user +
         " password=" + test::conninfo_value(password) + " dbname=" + database;
}

// Who comes through: the plain role and the administrator to any database
// by name with their passwords, the administrator alone to the pooler's
// console, nobody with a wrong password or to a database that is not there.
TEST(Pooler, LetsInTheRolesWithTheirPasswordsToAnyDatabase) {
  const TestDatabase db;
  const TestDatabase other;
  const test::TestServer& server = test::test_server();
  struct Case {
    std::string conninfo;
    std::string sql;
    std::string answer;  // none: refused
  };
  const std::string who = "SELECT current_user || ' ' || current_database()";
  const Case cases[] = {
      {db.pooler_conninfo(), who, server.role + " " + db.name()},
      {other.pooler_conninfo(), who, server.role + " " + other.name()},
      {through_pooler(server.admin, server.admin_password, db.name()), who,
       server.admin + " " + db.name()},
      {test::pooler_console_conninfo(), "SHOW VERSION", "PgBouncer"},
      {db.pooler_conninfo("Wrong-Secret 19"), who, ""},
      {through_pooler(server.admin, "Wrong-Secret 19", db.name()), who, ""},
      {through_pooler(server.role, server.password, "pgbouncer"), "SHOW VERSION", ""},
      {through_pooler(server.role, server.password, db.name() + "_missing"), who, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conninfo);
    if (c.answer.empty()) {
      EXPECT_THROW(SqlClient{c.conninfo}, std::runtime_error);
      continue;
    }
    SqlClient client(c.conninfo);
    const std::string answer = client.value(c.sql);
    EXPECT_TRUE(answer.starts_with(c.answer)) << answer;
  }
}

}  // namespace
}  // namespace avto
