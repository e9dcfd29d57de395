#include "server_connection.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <utility>

#include "records/record_fields.h"
#include "server/conninfo_passwords.h"
#include "server/schema.h"
#include "server_text.h"
#include "system/cp866.h"

namespace avto {

namespace {

using Kind = ServerError::Kind;

// Why a connection failed, in a few Russian words, by libpq's message, and
// the kind of failure: refused or full when the server answered.
struct ConnectionFailure {
  std::string_view summary;
  Kind kind = Kind::unreachable;
};

ConnectionFailure connection_summary(std::string_view message) {
  struct Case {
    std::string_view found;
    std::string_view summary;
    Kind kind = Kind::unreachable;
  };
  static constexpr Case cases[] = {
      {"password authentication failed", "неверный пароль или имя роли"_cp866, Kind::refused},
      {"no password supplied", "сервер требует пароль"_cp866, Kind::refused},
      {"Connection refused", "сервер не принимает подключений"_cp866},
      {"No such file or directory", "сервер не запущен"_cp866},
      {"could not translate host name", "узел сервера не найден"_cp866},
      {"timeout expired", "сервер не ответил вовремя"_cp866},
      {"authentication failed", "сервер не признал роль"_cp866, Kind::refused},
      {"no pg_hba.conf entry", "сервер не допускает эту роль с этого адреса"_cp866, Kind::refused},
      {"not permitted to log in", "роли не разрешено подключаться"_cp866, Kind::refused},
      {"permission denied", "нет прав"_cp866, Kind::refused},
      {"too many connections for", "заняты все подключения, разрешенные роли или базе"_cp866,
       Kind::full},
      {"too many clients", "заняты все подключения к серверу"_cp866, Kind::full},
      {"connection slots are reserved", "заняты все подключения к серверу"_cp866, Kind::full},
      {"no more connections allowed", "заняты все подключения к серверу"_cp866, Kind::full},
      {"does not exist", "нет такой базы данных или роли"_cp866, Kind::refused},
      {"connection info string", "строка подключения записана неверно"_cp866},
      {"invalid", "строка подключения записана неверно"_cp866},
  };
  for (const Case& c : cases)
    if (message.find(c.found) != std::string_view::npos) return {c.summary, c.kind};
  return {"нет связи с сервером"_cp866};
}

std::string_view sql_state(const PGresult* r) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  return state ? state : "";
}

bool is_privilege_error(const PGresult* r) {
  return sql_state(r) == "42501";
}

// A statement the server refused, by its SQLSTATE: the kind of refusal,
// in a few Russian words.
struct Refusal {
  std::string_view state;
  Kind kind;
  std::string_view summary;
};

Refusal refusal_of(const PGresult* r) {
  static constexpr Refusal refusals[] = {
      {"42501", Kind::refused, "нет прав"_cp866},
      {"25006", Kind::read_only, "сервер не принимает изменений"_cp866},
      {"53300", Kind::full, "заняты все подключения к серверу"_cp866},
  };
  const std::string_view state = sql_state(r);
  for (const Refusal& refusal : refusals)
    if (refusal.state == state) return refusal;
  return {state, Kind::refused, "сервер отказал"_cp866};
}

// Another copy created the tables first: its objects were there, or came
// while this one waited to create them.
bool created_meanwhile(const PGresult* r) {
  static constexpr std::string_view states[] = {"23505", "42P07", "42710", "42723"};
  return std::ranges::find(states, sql_state(r)) != std::end(states);
}

}  // namespace

const std::vector<std::string>& connection_keywords() {
  static const std::vector<std::string> keywords = [] {
    std::vector<std::string> names;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse("", &error);
    PQfreemem(error);
    if (!options) return names;
    for (const PQconninfoOption* o = options; o->keyword; ++o) names.emplace_back(o->keyword);
    PQconninfoFree(options);
    return names;
  }();
  return keywords;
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
    const ConnectionFailure failure = connection_summary(message);
    throw ServerError(failure.kind, reason(failure.summary, message));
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
  return {text(PQdb(conn_.get())), text(PQhost(conn_.get())), text(PQport(conn_.get()))};
}

void ServerTables::Connection::fail(const PGresult* r) const {
  if (PQstatus(conn_.get()) != CONNECTION_OK)
    throw ServerError(Kind::unreachable,
                      reason("связь с сервером потеряна"_cp866, PQerrorMessage(conn_.get())));
  const Refusal refusal = refusal_of(r);
  throw ServerError(refusal.kind, reason(refusal.summary, r ? PQresultErrorMessage(r)
                                                            : PQerrorMessage(conn_.get())));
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
        Kind::newer_schema,
        std::string(version > schema_version ? "таблицы регистра новее программы: версия "_cp866
                                             : "таблицы регистра неизвестной версии "_cp866) +
            found + std::string(", программа знает версию "_cp866) +
            std::to_string(schema_version));
  }
  // The feed is read as a copy would read it.
  if (use_ == Use::reading) exec("SELECT seq FROM avto_changes LIMIT 1");
}

}  // namespace avto
