/*
 * Runs SQL over one libpq connection and gives back the first column of the first row as text,
 * either blocking in PQexec or sent first and collected later under a deadline. Both ways end in
 * one helper that frees the result and turns a failed one into an exception. What was sent must be
 * collected to its end before the next send, or libpq refuses it.
 */
#include "server/sql_client.h"

#include <poll.h>

#include <stdexcept>

namespace avto::test {

namespace {

using Clock = std::chrono::steady_clock;

// The first value of a result, which it frees; throws when it is an error.
std::string first_value(PGresult* result, const std::string& sql) {
  const ExecStatusType status = PQresultStatus(result);
  std::string value;
  // Value and error text are copied before PQclear, as both point into the result's memory.
  if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) value = PQgetvalue(result, 0, 0);
  const std::string error = PQresultErrorMessage(result);
  PQclear(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error(sql + ": " + error);
  return value;
}

// Whether the socket had something to read, or broke, before the deadline.
bool readable_by(int socket, Clock::time_point deadline) {
  for (;;) {
    // Rounded up: 0.3 ms left still polls for 1 ms instead of counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{socket, POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready != 0) return true;  // readable, hung up, or failed: the read tells which
  }
}

}  // namespace

SqlClient::SqlClient(const std::string& conninfo) : connection_(PQconnectdb(conninfo.c_str())) {
  if (PQstatus(connection_.get()) != CONNECTION_OK)
    throw std::runtime_error("cannot connect to the test server: " +
                             std::string(PQerrorMessage(connection_.get())));
}

std::string SqlClient::value(const std::string& sql) {
  return first_value(PQexec(connection_.get(), sql.c_str()), sql);
}

void SqlClient::send(const std::string& sql) {
  if (PQsendQuery(connection_.get(), sql.c_str()) != 1)
    throw std::runtime_error(sql + ": " + PQerrorMessage(connection_.get()));
}

std::optional<std::string> SqlClient::answer(std::chrono::milliseconds timeout) {
  PGconn* c = connection_.get();
  const Clock::time_point deadline = Clock::now() + timeout;
  std::string value;
  for (;;) {
    // PQgetResult would block while libpq is busy, so input is awaited here first. One deadline
    // covers all the results, and a poll cut short by a signal merely leads round the loop again.
    while (PQisBusy(c) == 1) {
      if (!readable_by(PQsocket(c), deadline)) return std::nullopt;
      if (PQconsumeInput(c) != 1)
        throw std::runtime_error("the connection broke: " + std::string(PQerrorMessage(c)));
    }
    PGresult* result = PQgetResult(c);
    // Null marks the end of the results; until then each value replaces the one before.
    if (!result) return value;
    value = first_value(result, "the statements sent");
  }
}

bool SqlClient::broken() const {
  // Reads libpq's local state without asking the server, so a lost connection shows only after a
  // call has failed on it.
  return PQstatus(connection_.get()) == CONNECTION_BAD;
}

}  // namespace avto::test
