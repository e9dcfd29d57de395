/*
 * Reads the running test server's settings from its server.conf, builds libpq connection strings
 * from them, and gives each test a database of its own. The settings are read once per process and
 * shared, so whatever writes them must have finished before the first use. A TestDatabase creates
 * its database on construction and drops it on destruction; its other methods either return a
 * connection string to it or run SQL over a short-lived administrator's connection.
 */
#include "server/test_server.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>

#include "server/sql_client.h"

namespace avto::test {

namespace {

std::string server_directory() {
  const char* dir = std::getenv("AVTO_TEST_SERVER");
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
    // Split at the first '=' only, so "password=a=b" gives the value "a=b". A line without '=' is
    // skipped, and a repeated key keeps its last value.
    if (eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
  }
  // The values are matched to the members by position, so their order matters. A key absent from
  // the file gives an empty string.
  TestServer server{settings["data"],           settings["port"],        settings["admin"],
                    settings["admin_password"], settings["role"],        settings["password"],
                    settings["pooler_port"],    settings["ca"],          settings["other_ca"],
                    settings["standby"],        settings["standby_port"]};
  // The standby's settings may be empty here: role_conninfo_with_standby() checks for its port
  // when a test asks for it.
  if (server.directory.empty() || server.port.empty() || server.admin.empty() ||
      server.pooler_port.empty() || server.ca.empty() || server.other_ca.empty())
    throw std::runtime_error(conf + " is incomplete: the test server did not start");
  return server;
}

// The superuser on the Unix socket in `directory`.
std::string admin_at(const TestServer& server, std::string_view directory, std::string_view port,
                     std::string_view database) {
  // libpq takes a host that begins with a slash as the directory of a Unix socket.
  return "host=" + conninfo_value(directory) + " port=" + std::string(port) +
         " user=" + conninfo_value(server.admin) + " dbname=" + conninfo_value(database);
}

std::string admin_to(const TestServer& server, std::string_view database) {
  return admin_at(server, server.directory, server.port, database);
}

// The hosts, the ports and the database are addresses, digits and names of
// letters, digits and _; several hosts and ports are listed with commas.
std::string tcp_conninfo_to(std::string_view hosts, std::string_view ports, std::string_view user,
                            std::string_view password, std::string_view database) {
  return "host=" + std::string(hosts) + " port=" + std::string(ports) +
         " user=" + conninfo_value(user) + " password=" + conninfo_value(password) +
         " dbname=" + std::string(database);
}

std::string tcp_conninfo(std::string_view port, std::string_view user, std::string_view password,
                         std::string_view database) {
  return tcp_conninfo_to("127.0.0.1", port, user, password, database);
}

}  // namespace

const TestServer& test_server() {
  // Initialised on the first call, even with several threads calling; if reading throws, the next
  // call tries again.
  static const TestServer server = read_server();
  return server;
}

std::string pooler_console_conninfo(const TestServer& server) {
  // "pgbouncer" is PgBouncer's virtual database for its administration commands, not one on the
  // server.
  return tcp_conninfo(server.pooler_port, server.admin, server.admin_password, "pgbouncer");
}

std::string conninfo_value(std::string_view value) {
  std::string quoted = "'";
  for (const char ch : value) {
    // Within single quotes libpq needs a backslash before a quote or a backslash: it's becomes
    // 'it\'s'. An empty value becomes '', which still reads as a value. This is quoting for
    // connection strings, not for SQL.
    if (ch == '\'' || ch == '\\') quoted.push_back('\\');
    quoted.push_back(ch);
  }
  return quoted + "'";
}

TestDatabase::TestDatabase(const TestServer& server) : server_(server) {
  // The process id keeps apart test programs running at once, the counter the databases within
  // one: process 4217 makes avto_test_4217_0, then avto_test_4217_1.
  static std::atomic<int> made{0};
  // Names of letters, digits and _ only: safe to write into the statements.
  name_ = "avto_test_" + std::to_string(getpid()) + "_" + std::to_string(made++);
  // Goes through the postgres database, as the new one cannot be connected to yet. The temporary
  // client disconnects at the end of the statement.
  SqlClient(admin_to(server_, "postgres")).value("CREATE DATABASE " + name_);
}

TestDatabase::~TestDatabase() {
  try {
    // FORCE ends sessions still connected to the database, which would otherwise make the drop
    // fail. An exception must not leave the destructor, so a failure is only reported.
    SqlClient(admin_to(server_, "postgres"))
        .value("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception& e) {
    // The server is removed with all its databases at the end anyway.
    std::cerr << "database " << name_ << " left for the server's removal: " << e.what() << '\n';
  }
}

std::string TestDatabase::admin_conninfo() const {
  return admin_to(server_, name_);
}

std::string TestDatabase::role_conninfo(std::string_view password) const {
  return tcp_conninfo(server_.port, server_.role, password, name_);
}

std::string TestDatabase::pooler_conninfo(std::string_view password) const {
  return tcp_conninfo(server_.pooler_port, server_.role, password, name_);
}

std::string TestDatabase::role_conninfo_at(std::string_view port) const {
  return tcp_conninfo(port, server_.role, server_.password, name_);
}

std::string TestDatabase::role_conninfo_with_standby() const {
  if (server_.standby_port.empty())
    throw std::runtime_error(
        "no standby: test-server standby did not run before the test read "
        "the server's settings");
  // Hosts and ports pair up by position. With read-write, libpq passes over a server that accepts
  // no writes and tries the next, so the connection lands on whichever of the two is the primary.
  return tcp_conninfo_to("127.0.0.1,127.0.0.1", server_.port + "," + server_.standby_port,
                         server_.role, server_.password, name_) +
         " target_session_attrs=read-write";
}

void TestDatabase::let_role_create() const {
  // The role's name goes into the statement unquoted, so it must be a plain lower-case identifier.
  admin("GRANT CREATE ON SCHEMA public TO " + server_.role);
}

std::string TestDatabase::admin(const std::string& sql) const {
  // Each call has a connection of its own: a transaction left open or a session setting does not
  // last to the next call. A test that must hold a lock keeps its own SqlClient.
  return SqlClient(admin_conninfo()).value(sql);
}

std::string TestDatabase::standby_admin(const std::string& sql) const {
  return SqlClient(admin_at(server_, server_.standby_directory, server_.standby_port, name_))
      .value(sql);
}

bool run_test_server(const std::string& command, std::string directory) {
  if (directory.empty()) directory = server_directory();
  // The command stands outside the quotes, so the shell splits it into words and it may carry
  // arguments. The directory is one quoted word and must hold no single quote.
  const std::string line =
      std::string("'" AVTO_TEST_SERVER_SCRIPT "' ") + command + " '" + directory + "'";
  return std::system(line.c_str()) == 0;
}

}  // namespace avto::test
