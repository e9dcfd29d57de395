#pragma once

#include <libpq-fe.h>

#include <stdexcept>
#include <string>

namespace avto::test {

// A client of the server's own, as psql or a colleague's script would be:
// its statements are the test's, and its transaction stays open between
// them. Throws std::runtime_error with the server's message.
class PlainClient {
 public:
  explicit PlainClient(const std::string& conninfo) : c_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(c_) != CONNECTION_OK) {
      const std::string message = PQerrorMessage(c_);
      PQfinish(c_);
      throw std::runtime_error(message);
    }
  }
  ~PlainClient() { PQfinish(c_); }
  PlainClient(const PlainClient&) = delete;
  PlainClient& operator=(const PlainClient&) = delete;

  void run(const std::string& sql) {
    PGresult* r = PQexec(c_, sql.c_str());
    const ExecStatusType status = PQresultStatus(r);
    PQclear(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw std::runtime_error(sql + ": " + PQerrorMessage(c_));
  }

 private:
  PGconn* c_;
};

// The least a clerk's role needs on version 2's tables: it reads them all
// and changes records; the triggers write the rest.
inline std::string clerk_grants(const std::string& role) {
  return "GRANT SELECT ON avto_schema, avto_changes, avto_free_numbers TO " + role +
         "; GRANT SELECT, INSERT, UPDATE, DELETE ON avto_records TO " + role;
}

}  // namespace avto::test
