// The delay proxy between a libpq client and the test server: what goes
// through arrives whole, in order and late; a stall holds it, a cut breaks it.
// Times are bounded from below only: a loaded machine is slower, never faster.

#include "support/delay_proxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/sql_client.h"
#include "server/test_server.h"

namespace avto {
namespace {

using namespace std::chrono_literals;
using test::DelayProxy;
using test::SqlClient;
using test::TestDatabase;

// Long enough for any answer on a loaded machine, that a test waits for.
constexpr auto long_wait = 60s;

DelayProxy to_server(std::chrono::milliseconds delay) {
  return DelayProxy("127.0.0.1", test::test_server().port, delay);
}

// The numbers 1 to 300000 joined by commas: some 2 MB, more than the proxy
// holds at once, in an order that any lost, doubled or swapped piece breaks.
constexpr const char* numbers_sql =
    "(SELECT string_agg(i::text, ',' ORDER BY i) FROM generate_series(1, 300000) i)";

std::string numbers() {
  std::string text;
  for (int i = 1; i <= 300000; ++i) text += (i > 1 ? "," : "") + std::to_string(i);
  return text;
}

// Several connections at once, each on a server connection of its own; a
// round trip takes the delay there and back at least; 2 MB go through whole
// and in order each way, the server checking what the client sent.
TEST(DelayProxy, ForwardsEveryConnectionWholeInOrderAndLateEachWay) {
  const TestDatabase db;
  constexpr auto delay = 100ms;
  const DelayProxy proxy = to_server(delay);
  std::vector<SqlClient> clients;
  std::set<std::string> backends;
  for (int i = 0; i < 3; ++i) {
    clients.emplace_back(db.role_conninfo_at(proxy.port()));
    backends.insert(clients.back().value("SELECT pg_backend_pid()"));
  }
  EXPECT_EQ(backends.size(), 3U);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(clients[0].value("SELECT 1"), "1");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2 * delay);

  // Bytes lost or doubled would leave libpq waiting for the rest.
  const std::string expected = numbers();
  clients[1].send(std::string("SELECT ") + numbers_sql);
  EXPECT_TRUE(clients[1].answer(long_wait) == expected);
  clients[2].send("SELECT '" + expected + "' = " + numbers_sql);
  EXPECT_EQ(clients[2].answer(long_wait), "t");
}

// What comes while the proxy is stalled waits in it, the connection open,
// and goes on when it resumes: a statement on its way to the server, and an
// answer on its way back.
TEST(DelayProxy, AStallHoldsAStatementAndAnAnswerUntilItResumes) {
  const TestDatabase db;
  db.admin("CREATE TABLE t (n integer); GRANT SELECT ON t TO " + test::test_server().role);
  DelayProxy proxy = to_server(10ms);
  SqlClient client(db.role_conninfo_at(proxy.port()));

  proxy.stall();
  client.send("SELECT 'held on the way'");
  // Many times the round trip: long enough to show that it is held.
  EXPECT_EQ(client.answer(300ms), std::nullopt);
  proxy.resume();
  EXPECT_EQ(client.answer(long_wait), "held on the way");

  // The statement waits for a lock at the server until the proxy stalls.
  SqlClient locker(db.admin_conninfo());
  locker.value("BEGIN; LOCK TABLE t");
  client.send("SELECT 'held on the way back' FROM (SELECT count(*) FROM t) c");
  const std::string waiting =
      "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = '" +
      db.name() + "'";
  const auto deadline = std::chrono::steady_clock::now() + long_wait;
  while (db.admin(waiting) == "0" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  proxy.stall();
  locker.value("COMMIT");
  EXPECT_EQ(client.answer(300ms), std::nullopt);
  proxy.resume();
  EXPECT_EQ(client.answer(long_wait), "held on the way back");
  EXPECT_EQ(client.value("SELECT 2"), "2");
}

// A cut breaks every connection: one waiting for an answer learns it without
// sending anything, an idle one at its next statement. The proxy takes new
// connections after it.
TEST(DelayProxy, ACutBreaksEveryConnectionAndANewOneComesThrough) {
  const TestDatabase db;
  DelayProxy proxy = to_server(10ms);
  SqlClient idle(db.role_conninfo_at(proxy.port()));
  SqlClient waiting(db.role_conninfo_at(proxy.port()));
  proxy.stall();
  waiting.send("SELECT 1");
  proxy.cut();
  EXPECT_THROW(waiting.answer(long_wait), std::runtime_error);
  EXPECT_TRUE(waiting.broken());
  EXPECT_THROW(idle.value("SELECT 1"), std::runtime_error);
  EXPECT_TRUE(idle.broken());

  proxy.resume();
  SqlClient next(db.role_conninfo_at(proxy.port()));
  EXPECT_EQ(next.value("SELECT 3"), "3");
}

// The proxy's end breaks its connections and closes its port.
TEST(DelayProxy, ItsEndBreaksItsConnectionsAndClosesItsPort) {
  const TestDatabase db;
  std::optional<DelayProxy> proxy(std::in_place, "127.0.0.1", test::test_server().port, 10ms);
  const std::string port = proxy->port();
  SqlClient client(db.role_conninfo_at(port));
  proxy.reset();
  EXPECT_THROW(client.value("SELECT 1"), std::runtime_error);
  EXPECT_THROW(SqlClient{db.role_conninfo_at(port)}, std::runtime_error);
}

}  // namespace
}  // namespace avto
