/*
 * Gives each test a database of its own on a server that is already running, and the connection
 * strings to reach it. The server's settings are read from server.conf on the first call of
 * test_server() and shared by every TestDatabase after that. Databases are created and dropped by
 * the administrator from the postgres database, since one cannot be dropped from inside itself.
 * Each admin() call opens and closes its own connection, so session settings and open transactions
 * do not carry over to the next call.
 */
#include "server/test_server.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>

namespace avto::test {

namespace {

std::string server_directory() {
  const char* dir = std::getenv("AVTO_TEST_SERVER");
  // An unset variable becomes an empty string, because a std::string must not be built from a null
  // pointer.
  return dir ? dir : "";
}

TestServer read_server() {
  const std::string dir = server_directory();
  if (dir.empty())
    throw std::runtime_error(
        "AVTO_TEST_SERVER is not set: run the server tests through ctest, whose fixture starts "
        "the server (tests/server/test-server start DIR)");
  const std::string conf = dir + "/server.conf";
  std::ifstream in(conf);
  if (!in) throw std::runtime_error(conf + " cannot be read: the test server did not start");
  std::map<std::string, std::string> settings;
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find('=');
    // Splits at the first '=', so a value may contain more of them: "a=b=c" sets a to "b=c". Lines
    // without one are passed over, and a repeated name keeps its last value.
    if (eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
  }
  TestServer server{settings["data"], settings["port"], settings["admin"], settings["role"],
                    settings["password"]};
  // A name absent from the file reads as an empty string through operator[], so absent and empty
  // settings are caught alike. The role and password are not checked here.
  if (server.directory.empty() || server.port.empty() || server.admin.empty())
    throw std::runtime_error(conf + " is incomplete: the test server did not start");
  return server;
}

struct ConnectionFree {
  void operator()(PGconn* c) const { PQfinish(c); }
};
using Connection = std::unique_ptr<PGconn, ConnectionFree>;

Connection connect(const std::string& conninfo) {
  Connection c(PQconnectdb(conninfo.c_str()));
  // A failed attempt still returns a connection object, which holds the error text; the message is
  // copied before the throw frees it.
  if (PQstatus(c.get()) != CONNECTION_OK)
    throw std::runtime_error("cannot connect to the test server: " +
                             std::string(PQerrorMessage(c.get())));
  return c;
}

// Runs the statements (no values in them: the tests' own SQL); the first
// value of the last result.
std::string run(PGconn* c, const std::string& sql) {
  // PQexec accepts several statements in one string and returns only the last result. Without
  // transaction commands of their own they run as one transaction, so an error undoes them all.
  PGresult* r = PQexec(c, sql.c_str());
  const ExecStatusType status = PQresultStatus(r);
  std::string value;
  if (status == PGRES_TUPLES_OK && PQntuples(r) > 0) value = PQgetvalue(r, 0, 0);
  // The value and the error text belong to the result, so both are copied before PQclear. An SQL
  // NULL reads as "", the same as no row.
  const std::string error = PQresultErrorMessage(r);
  PQclear(r);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error(sql + ": " + error);
  return value;
}

std::string admin_to(const TestServer& server, std::string_view database) {
  return "host=" + conninfo_value(server.directory) + " port=" + server.port +
         " user=" + conninfo_value(server.admin) + " dbname=" + conninfo_value(database);
}

}  // namespace

const TestServer& test_server() {
  // Initialised once even when threads arrive together; if read_server() throws, the next call
  // tries again. TestDatabase keeps a reference to this object.
  static const TestServer server = read_server();
  return server;
}

std::string conninfo_value(std::string_view value) {
  std::string quoted = "'";
  for (const char ch : value) {
    // A backslash goes before each quote and backslash, as libpq expects: a'b becomes 'a\'b'.
    if (ch == '\'' || ch == '\\') quoted.push_back('\\');
    quoted.push_back(ch);
  }
  return quoted + "'";
}

TestDatabase::TestDatabase(const TestServer& server) : server_(server) {
  // The process id keeps parallel test processes apart and the counter the databases within one:
  // process 4321 makes avto_test_4321_0, then avto_test_4321_1.
  static std::atomic<int> made{0};
  // Names of letters, digits and _ only: safe to write into the statements.
  name_ = "avto_test_" + std::to_string(getpid()) + "_" + std::to_string(made++);
  const Connection c = connect(admin_to(server_, "postgres"));
  // CREATE DATABASE is refused inside a transaction block, so it must stay alone in its string.
  run(c.get(), "CREATE DATABASE " + name_);
}

TestDatabase::~TestDatabase() {
  try {
    const Connection c = connect(admin_to(server_, "postgres"));
    // FORCE ends sessions still open on the database, which would otherwise make the drop fail. An
    // exception must not leave the destructor, hence the catch.
    run(c.get(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception& e) {
    // The server is removed with all its databases at the end anyway.
    std::cerr << "database " << name_ << " left for the server's removal: " << e.what() << '\n';
  }
}

std::string TestDatabase::admin_conninfo() const {
  return admin_to(server_, name_);
}

std::string TestDatabase::role_conninfo(std::string_view password) const {
  return "host=127.0.0.1 port=" + server_.port + " user=" + conninfo_value(server_.role) +
         " password=" + conninfo_value(password) + " dbname=" + name_;
}

void TestDatabase::let_role_create() const {
  admin("GRANT CREATE ON SCHEMA public TO " + server_.role);
}

std::string TestDatabase::admin(const std::string& sql) const {
  const Connection c = connect(admin_conninfo());
  return run(c.get(), sql);
}

bool run_test_server(const std::string& command, std::string directory) {
  if (directory.empty()) directory = server_directory();
  const std::string line =
      std::string("'" AVTO_TEST_SERVER_SCRIPT "' ") + command + " '" + directory + "'";
  // True only for exit status 0.
  return std::system(line.c_str()) == 0;
}

}  // namespace avto::test
