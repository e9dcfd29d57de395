#include "server_connection.h"

#include <libpq-fe.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <utility>

#include "records/record_fields.h"
#include "server/schema.h"
#include "server_text.h"
#include "system/cp866.h"

namespace avto {

namespace {

using Kind = ServerError::Kind;

// --- the password, masked ---

void mask_all(std::string& message, std::string_view secret) {
  if (secret.empty()) return;
  for (std::size_t at = message.find(secret); at != std::string::npos;
       at = message.find(secret, at + 3))
    message.replace(at, secret.size(), "***");
}

// Every double-quoted part of the message.
void mask_quoted(std::string& message) {
  for (std::size_t open = message.find('"'); open != std::string::npos;) {
    const std::size_t close = message.find('"', open + 1);
    if (close == std::string::npos) break;
    message.replace(open + 1, close - open - 1, "***");
    open = message.find('"', open + 5);
  }
}

// The password of a URI's user:password@ as written, percent signs and all.
std::string_view uri_password(std::string_view conninfo) {
  const std::size_t scheme = conninfo.find("://");
  if (scheme == std::string_view::npos) return {};
  const std::string_view rest = conninfo.substr(scheme + 3);
  const std::size_t at = rest.find('@');
  if (at == std::string_view::npos) return {};
  const std::string_view user_info = rest.substr(0, at);
  const std::size_t colon = user_info.find(':');
  if (colon == std::string_view::npos) return {};
  return user_info.substr(colon + 1);
}

// Why a connection failed, in a few Russian words, by libpq's message.
std::string_view connection_summary(std::string_view message) {
  struct Case {
    std::string_view found;
    std::string_view summary;
  };
  static constexpr Case cases[] = {
      {"password authentication failed", "неверный пароль или имя роли"_cp866},
      {"no password supplied", "сервер требует пароль"_cp866},
      {"Connection refused", "сервер не принимает подключений"_cp866},
      {"No such file or directory", "сервер не запущен"_cp866},
      {"could not translate host name", "узел сервера не найден"_cp866},
      {"timeout expired", "сервер не ответил вовремя"_cp866},
      {"certificate verify failed",
       "сертификат сервера не подписан доверенным центром сертификации"_cp866},
      {"does not match host name", "сертификат сервера выдан на другое имя узла"_cp866},
      {"server does not support SSL", "сервер не поддерживает шифрование (TLS)"_cp866},
      {"root certificate file",
       "нет или не читается сертификат центра сертификации (sslrootcert)"_cp866},
      {"does not exist", "нет такой базы данных или роли"_cp866},
      {"connection info string", "строка подключения записана неверно"_cp866},
      {"invalid", "строка подключения записана неверно"_cp866},
  };
  for (const Case& c : cases)
    if (message.find(c.found) != std::string_view::npos) return c.summary;
  return "нет связи с сервером"_cp866;
}

// The numeric address of the socket's end here or there; "" when it has
// none (a Unix socket's, or one closed since).
std::string address_of(int socket, bool here) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  auto* const end = reinterpret_cast<sockaddr*>(&address);
  char text[NI_MAXHOST] = "";
  const int got = here ? getsockname(socket, end, &size) : getpeername(socket, end, &size);
  if (got != 0 || getnameinfo(end, size, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
    return "";
  return text;
}

// Whether the connection does not leave this machine. libpq's address of
// the server ("" on a Unix socket) outlives a broken connection; the
// socket's, needed for this machine's own addresses, does not.
bool on_this_machine(const PGconn* conn) {
  const char* hostaddr = PQhostaddr(conn);
  const std::string_view server = hostaddr ? hostaddr : "";
  if (server.empty() || server.starts_with("127.") || server == "::1" ||
      server.starts_with("::ffff:127."))
    return true;
  const std::string there = address_of(PQsocket(conn), false);
  return !there.empty() && there == address_of(PQsocket(conn), true);
}

std::string_view sql_state(const PGresult* r) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  return state ? state : "";
}

bool is_privilege_error(const PGresult* r) {
  return sql_state(r) == "42501";
}

// Another copy created the tables first: its objects were there, or came
// while this one waited to create them.
bool created_meanwhile(const PGresult* r) {
  static constexpr std::string_view states[] = {"23505", "42P07", "42710", "42723"};
  return std::ranges::find(states, sql_state(r)) != std::end(states);
}

}  // namespace

std::string without_password(std::string_view message, std::string_view conninfo) {
  std::string masked(message);
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(std::string(conninfo).c_str(), &error);
  if (!options) {
    PQfreemem(error);
    mask_quoted(masked);
  } else {
    for (const PQconninfoOption* o = options; o->keyword; ++o)
      if (std::strcmp(o->keyword, "password") == 0 && o->val) mask_all(masked, o->val);
    PQconninfoFree(options);
  }
  mask_all(masked, uri_password(conninfo));
  if (const char* env = std::getenv("PGPASSWORD")) mask_all(masked, env);
  return masked;
}

// --- statements' values and answers ---

void Params::add_record(const RecordView& r) {
  for (const FieldDescription& f : field_table) {
    if (f.view_integer)
      add(std::int64_t{r.*f.view_integer});
    else
      add(server_text(r.*f.view_text));
  }
}

std::vector<const char*> Params::pointers() const {
  std::vector<const char*> p;
  p.reserve(values_.size());
  for (const std::optional<std::string>& v : values_) p.push_back(v ? v->c_str() : nullptr);
  return p;
}

Result::Result(PGresult* result) : result_(result) {}

void Result::Free::operator()(PGresult* result) const {
  PQclear(result);
}

int Result::rows() const {
  return PQntuples(result_.get());
}

std::string_view Result::text(int row, int column) const {
  return {PQgetvalue(result_.get(), row, column),
          static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

std::int64_t Result::integer(int row, int column) const {
  return integer_of(text(row, column));
}

bool Result::is_null(int row, int column) const {
  return PQgetisnull(result_.get(), row, column) != 0;
}

// --- the connection ---

ServerTables::Connection::Connection(std::string conninfo, Use use)
    : conninfo_(std::move(conninfo)), use_(use) {
  connect();
}

ServerTables::Connection::~Connection() = default;

void ServerTables::Connection::Finish::operator()(PGconn* conn) const {
  PQfinish(conn);
}

// A reason for the operator: a few Russian words, then libpq's, masked
// while still in UTF-8, as the password was given.
std::string ServerTables::Connection::reason(std::string_view summary,
                                             std::string_view libpq_message) const {
  return std::string(summary) + ": " + message_text(without_password(libpq_message, conninfo_));
}

void ServerTables::Connection::connect() {
  conn_.reset();
  std::vector<const char*> keywords = {"fallback_application_name", "dbname"};
  std::vector<const char*> values = {"avto", conninfo_.c_str()};
  // Without it libpq waits for an unreachable host as long as the system does.
  if (!std::getenv("PGCONNECT_TIMEOUT")) {
    keywords.insert(keywords.begin(), "connect_timeout");
    values.insert(values.begin(), "10");
  }
  keywords.push_back("client_encoding");  // last, so that the texts are always UTF-8
  values.push_back("UTF8");
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  conn_.reset(PQconnectdbParams(keywords.data(), values.data(), 1));
  if (PQstatus(conn_.get()) != CONNECTION_OK) {
    const std::string message = PQerrorMessage(conn_.get());
    conn_.reset();
    throw ServerError(Kind::unreachable, reason(connection_summary(message), message));
  }
  // libpq would print the server's notices on standard error, over the screen.
  PQsetNoticeProcessor(
      conn_.get(), [](void*, const char*) {}, nullptr);
  ensure_schema();
}

void ServerTables::Connection::ensure_connected() {
  if (!connected()) connect();
}

bool ServerTables::Connection::connected() const {
  return conn_ && PQstatus(conn_.get()) == CONNECTION_OK;
}

ServerTables::Place ServerTables::Connection::place() const {
  if (!conn_) return {};
  const auto text = [](const char* value) { return std::string(value ? value : ""); };
  return {text(PQdb(conn_.get())), text(PQhost(conn_.get())), text(PQport(conn_.get())),
          PQsslInUse(conn_.get()) != 0, on_this_machine(conn_.get())};
}

void ServerTables::Connection::fail(const PGresult* r) const {
  if (PQstatus(conn_.get()) != CONNECTION_OK)
    throw ServerError(Kind::unreachable,
                      reason("связь с сервером потеряна"_cp866, PQerrorMessage(conn_.get())));
  throw ServerError(Kind::refused,
                    reason(is_privilege_error(r) ? "нет прав"_cp866 : "сервер отказал"_cp866,
                           r ? PQresultErrorMessage(r) : PQerrorMessage(conn_.get())));
}

Result ServerTables::Connection::exec(const char* sql, const Params& params) {
  const std::vector<const char*> p = params.pointers();
  Result r(PQexecParams(conn_.get(), sql, params.size(), nullptr, p.data(), nullptr, nullptr, 0));
  const ExecStatusType status = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(r.get());
  return r;
}

void ServerTables::Connection::exec_quietly(const char* sql) {
  PQclear(PQexec(conn_.get(), sql));
}

void ServerTables::Connection::copy_out(const std::string& sql,
                                        const std::function<void(std::string_view)>& take) {
  Result started(PQexec(conn_.get(), sql.c_str()));
  if (!started.get() || PQresultStatus(started.get()) != PGRES_COPY_OUT) fail(started.get());
  // A row that cannot be taken ends the reading, but the rest is still
  // read off the connection, which takes no other command before.
  std::exception_ptr refused;
  for (;;) {
    char* line = nullptr;
    const int length = PQgetCopyData(conn_.get(), &line, 0);
    if (length < 0) break;
    const std::unique_ptr<char, decltype(&PQfreemem)> owned(line, &PQfreemem);
    if (refused) continue;
    try {
      take(std::string_view(line, static_cast<std::size_t>(length)));
    } catch (...) {
      refused = std::current_exception();
    }
  }
  Result ended(PQgetResult(conn_.get()));
  while (PGresult* rest = PQgetResult(conn_.get())) PQclear(rest);
  if (!ended.get() || PQresultStatus(ended.get()) != PGRES_COMMAND_OK) fail(ended.get());
  if (refused) std::rethrow_exception(refused);
}

// --- the tables ---

bool ServerTables::Connection::tables_there() {
  return exec("SELECT to_regclass('avto_schema') IS NOT NULL").text(0, 0) == "t";
}

// Runs the statements of `sql`, several in one, as only the simple query
// protocol does; the answer, failed or not.
Result ServerTables::Connection::exec_script(std::string_view sql) {
  return Result(PQexec(conn_.get(), std::string(sql).c_str()));
}

// Copies starting at once on an empty database each try: the first to
// commit wins, the others fail on its objects and find them made.
void ServerTables::Connection::create_tables() {
  Transaction t(*this, "BEGIN");
  Result r = exec_script(schema_sql());
  if (PQresultStatus(r.get()) == PGRES_COMMAND_OK) {
    t.commit();
    return;
  }
  if (created_meanwhile(r.get())) return;
  if (is_privilege_error(r.get()))
    throw ServerError(Kind::no_tables,
                      reason("в базе нет таблиц регистра, а роль не может их создать: их "
                             "создает администратор"_cp866,
                             PQresultErrorMessage(r.get())));
  fail(r.get());
}

// Version 1's tables upgraded in one transaction by a role that owns them;
// a copy that waited for another's upgrade finds it done.
void ServerTables::Connection::upgrade_tables() {
  const bool owner = exec(
                         "SELECT pg_has_role(relowner, 'USAGE') FROM pg_class WHERE oid = "
                         "'avto_records'::regclass")
                         .text(0, 0) == "t";
  if (!owner)
    throw ServerError(
        Kind::old_schema,
        std::string("таблицы регистра версии 1, а программа работает с версией "_cp866) +
            std::to_string(schema_version) +
            std::string(": попросите администратора обновить их (их обновляет первый "
                        "запуск программы владельцем таблиц)"_cp866));
  Transaction t(*this, "BEGIN");
  if (exec("SELECT version FROM avto_schema FOR UPDATE").integer(0, 0) != 1) return;
  Result r = exec_script(upgrade_sql());
  if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) fail(r.get());
  t.commit();
}

void ServerTables::Connection::require_tables() {
  static constexpr const char* names[] = {"avto_schema", "avto_records", "avto_changes",
                                          "avto_change_seq", "avto_free_numbers"};
  for (const char* name : names) {
    Params p;
    p.add(name);
    if (exec("SELECT to_regclass($1::text) IS NOT NULL", p).text(0, 0) == "t") continue;
    if (name == names[4] && schema_found() == 1) break;  // the upgrade makes it
    throw ServerError(
        Kind::no_tables,
        std::string(name == names[0] ? "в базе нет таблиц регистра: их создает администратор"_cp866
                                     : "в базе нет таблицы регистра "_cp866) +
            (name == names[0] ? "" : name));
  }
}

std::optional<std::int64_t> ServerTables::Connection::schema_found() {
  Result r = exec("SELECT version FROM avto_schema");
  return r.rows() > 0 ? std::optional(r.integer(0, 0)) : std::nullopt;
}

void ServerTables::Connection::ensure_schema() {
  if (use_ == Use::reading)
    require_tables();
  else if (!tables_there())
    create_tables();
  std::optional<std::int64_t> version = schema_found();
  if (version == 1 && use_ == Use::reading)
    throw ServerError(Kind::old_schema,
                      std::string("таблицы регистра версии 1: их обновляет до версии "_cp866) +
                          std::to_string(schema_version) +
                          std::string(" первый запуск программы владельцем таблиц"_cp866));
  if (version == 1) {
    upgrade_tables();
    version = schema_found();
  }
  if (version != schema_version) {
    const std::string found = version ? std::to_string(*version) : "?";
    throw ServerError(
        version > schema_version ? Kind::newer_schema : Kind::refused,
        std::string(version > schema_version ? "таблицы регистра новее программы: версия "_cp866
                                             : "таблицы регистра неизвестной версии "_cp866) +
            found + std::string(", программа знает версию "_cp866) +
            std::to_string(schema_version));
  }
  // The feed is read as a copy would read it.
  if (use_ == Use::reading) exec("SELECT seq FROM avto_changes LIMIT 1");
}

}  // namespace avto
