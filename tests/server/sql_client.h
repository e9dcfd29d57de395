#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace avto::test {

// A libpq connection of the tests' own, for what the register's classes do
// not show: which server connection answers, a statement whose answer is
// waited for or timed, a connection that broke.
class SqlClient {
 public:
  // Throws std::runtime_error with libpq's words when it cannot connect.
  explicit SqlClient(const std::string& conninfo);

  // Runs the statements (no values in them: the tests' own SQL); the first
  // value of the last one's result, "" when it has none. Throws
  // std::runtime_error when one fails or the connection is broken.
  std::string value(const std::string& sql);

  // Sends the statements without waiting for their results.
  void send(const std::string& sql);
  // The first value of the last result of what was sent, once every result
  // came; nothing when they have not come within `timeout`. Throws as value().
  std::optional<std::string> answer(std::chrono::milliseconds timeout);

  // Whether libpq has found the connection broken.
  bool broken() const;

 private:
  struct Finish {
    void operator()(PGconn* c) const { PQfinish(c); }
  };
  std::unique_ptr<PGconn, Finish> connection_;
};

}  // namespace avto::test
