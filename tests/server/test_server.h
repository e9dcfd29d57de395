#pragma once

#include <string>
#include <string_view>

namespace avto::test {

// The throwaway server that the tests' fixture started (test-server start),
// as the server.conf in the directory AVTO_TEST_SERVER names describes it.
struct TestServer {
  std::string directory;  // its data and its Unix socket
  std::string port;
  std::string admin;           // a superuser, trusted on the socket
  std::string admin_password;  // the superuser's over TCP and on the pooler
  std::string role;            // a plain role, with `password` over TCP
  std::string password;
  // PgBouncer in front of the server on 127.0.0.1, in transaction mode: a
  // client's transactions may each run on another server connection, and a
  // few server connections serve many clients of a database and role.
  std::string pooler_port;
  // Over TCP the server also speaks TLS, with a certificate for localhost and
  // 127.0.0.1 signed by the authority whose certificate is the file `ca`;
  // `other_ca` is another authority's, which signed nothing of the server's.
  std::string ca;
  std::string other_ca;
  // A streaming standby of the server, once `test-server standby` made one
  // before the first test_server() of the process; empty otherwise. Its
  // Unix socket is in its directory.
  std::string standby_directory;
  std::string standby_port;
};

// Throws std::runtime_error with the reason when there is no server: a test
// without one fails, it is never skipped.
const TestServer& test_server();

// Runs the test-server script's `command` (start, stop, crash, restart,
// standby, failover) for
// the server described in `directory`, by default the one AVTO_TEST_SERVER
// names; whether it succeeded.
bool run_test_server(const std::string& command, std::string directory = {});

// A value for a libpq connection string, quoted.
std::string conninfo_value(std::string_view value);

// The administrator on the pooler's own console (SHOW POOLS, PAUSE, KILL).
std::string pooler_console_conninfo(const TestServer& server = test_server());

// A database of its own for one test, so that tests run in parallel: made
// through the administrator's connection, dropped at the end.
class TestDatabase {
 public:
  explicit TestDatabase(const TestServer& server = test_server());
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& name() const { return name_; }
  // The administrator, over the Unix socket.
  std::string admin_conninfo() const;
  // The plain role over TCP on 127.0.0.1, with this password.
  std::string role_conninfo(std::string_view password) const;
  std::string role_conninfo() const { return role_conninfo(server_.password); }
  // The plain role through the pooler, with this password.
  std::string pooler_conninfo(std::string_view password) const;
  std::string pooler_conninfo() const { return pooler_conninfo(server_.password); }
  // The plain role with its password over TCP on 127.0.0.1 at `port`: a
  // proxy's in front of the server or of the pooler.
  std::string role_conninfo_at(std::string_view port) const;
  // The plain role with its password, given the server and then its
  // standby, on 127.0.0.1, to be connected to whichever takes changes.
  std::string role_conninfo_with_standby() const;

  // Lets the plain role create the register's tables.
  void let_role_create() const;

  // Runs statements as the administrator in this database; the first value
  // of the last one's result ("" when none). Throws std::runtime_error.
  std::string admin(const std::string& sql) const;
  // The same on the standby: only reads until it is promoted.
  std::string standby_admin(const std::string& sql) const;

 private:
  const TestServer& server_;
  std::string name_;
};

}  // namespace avto::test
