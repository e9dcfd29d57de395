#include "server_connection.h"

#include <libpq-fe.h>
#include <locale.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

#include "records/record_fields.h"
#include "server/conninfo_passwords.h"
#include "server/schema.h"
#include "server_text.h"
#include "system/cp866.h"
#include "system/language.h"

namespace avto {

namespace {

using Kind = ServerError::Kind;

// The reasons that more than one cause gives.
constexpr Phrase no_answer_in_time{"сервер не ответил вовремя"_cp866,
                                   gettext_noop("the server did not answer in time")};
constexpr Phrase no_privileges{"нет прав"_cp866, gettext_noop("no privileges")};
constexpr Phrase server_connections_taken{
    "заняты все подключения к серверу"_cp866,
    gettext_noop("all the connections to the server are taken")};
constexpr Phrase malformed_conninfo{"строка подключения записана неверно"_cp866,
                                    gettext_noop("the connection string is malformed")};
constexpr Phrase stopped_waiting{"ожидание ответа прервано оператором"_cp866,
                                 gettext_noop("the operator stopped waiting for the answer")};
constexpr Phrase connection_lost{"связь с сервером потеряна"_cp866,
                                 gettext_noop("the connection to the server was lost")};

// Why a connection failed, in a few words, by libpq's message, and the kind
// of failure: refused or full when the server answered.
struct ConnectionFailure {
  Phrase summary;
  Kind kind = Kind::unreachable;
};

ConnectionFailure connection_summary(std::string_view message) {
  struct Case {
    std::string_view found;
    Phrase summary;
    Kind kind = Kind::unreachable;
  };
  static constexpr Case cases[] = {
      {"password authentication failed",
       {"неверный пароль или имя роли"_cp866, gettext_noop("wrong password or role name")},
       Kind::refused},
      {"no password supplied",
       {"сервер требует пароль"_cp866, gettext_noop("the server requires a password")},
       Kind::refused},
      {"Connection refused",
       {"сервер не принимает подключений"_cp866,
        gettext_noop("the server accepts no connections")}},
      {"No such file or directory",
       {"сервер не запущен"_cp866, gettext_noop("the server is not running")}},
      {"could not translate host name",
       {"узел сервера не найден"_cp866, gettext_noop("the server's host is not found")}},
      {"timeout expired", no_answer_in_time},
      {"certificate verify failed",
       {"сертификат сервера не подписан доверенным центром сертификации"_cp866,
        gettext_noop("the server's certificate is not signed by a trusted certificate authority")}},
      {"does not match host name",
       {"сертификат сервера выдан на другое имя узла"_cp866,
        gettext_noop("the server's certificate is made out to another host name")}},
      {"server does not support SSL",
       {"сервер не поддерживает шифрование (TLS)"_cp866,
        gettext_noop("the server does not support encryption (TLS)")}},
      {"root certificate file",
       {"нет или не читается сертификат центра сертификации (sslrootcert)"_cp866,
        gettext_noop("the certificate authority's certificate (sslrootcert) is missing or "
                     "unreadable")}},
      {"authentication failed",
       {"сервер не признал роль"_cp866, gettext_noop("the server did not accept the role")},
       Kind::refused},
      {"no pg_hba.conf entry",
       {"сервер не допускает эту роль с этого адреса"_cp866,
        gettext_noop("the server does not admit this role from this address")},
       Kind::refused},
      {"not permitted to log in",
       {"роли не разрешено подключаться"_cp866, gettext_noop("the role may not log in")},
       Kind::refused},
      {"permission denied", no_privileges, Kind::refused},
      {"too many connections for",
       {"заняты все подключения, разрешенные роли или базе"_cp866,
        gettext_noop("all the connections the role or the database may have are taken")},
       Kind::full},
      {"too many clients", server_connections_taken, Kind::full},
      {"connection slots are reserved", server_connections_taken, Kind::full},
      {"no more connections allowed", server_connections_taken, Kind::full},
      {"does not exist",
       {"нет такой базы данных или роли"_cp866, gettext_noop("no such database or role")},
       Kind::refused},
      {"connection info string", malformed_conninfo},
      {"invalid", malformed_conninfo},
  };
  for (const Case& c : cases)
    if (message.find(c.found) != std::string_view::npos) return {c.summary, c.kind};
  return {{"нет связи с сервером"_cp866, gettext_noop("no connection to the server")}};
}

// Deadlines on every wait, each overridable in the connection string, or by
// libpq's variable where it has one: a dead link is noticed within about
// ten seconds.
struct DefaultSetting {
  const char* keyword;
  const char* value;
  const char* variable;
};
constexpr DefaultSetting default_settings[] = {
    {"connect_timeout", "10", "PGCONNECT_TIMEOUT"},
    {"keepalives", "1", nullptr},
    {"keepalives_idle", "5", nullptr},
    {"keepalives_interval", "2", nullptr},
    {"keepalives_count", "2", nullptr},
    {"tcp_user_timeout", "8000", nullptr},
    // The session's own: a statement, a lock and a transaction left open
    // end on the server too when the copy is gone, and a lock waited for
    // is told as the record's being busy.
    {"options",
     "-c statement_timeout=30s -c lock_timeout=5s -c idle_in_transaction_session_timeout=30s",
     "PGOPTIONS"},
};

// A pooler that passes no session settings refuses the connection that
// asks for them.
constexpr std::string_view options_refused = "unsupported startup parameter";

// How long a call waits without a byte from the server: the link's own
// deadline, tcp_user_timeout, as the connection has it.
std::chrono::milliseconds silence_allowed(PGconn* conn) {
  constexpr std::chrono::milliseconds fallback{8'000};
  PQconninfoOption* options = PQconninfo(conn);
  std::chrono::milliseconds allowed = fallback;
  for (const PQconninfoOption* o = options; o && o->keyword; ++o)
    if (std::strcmp(o->keyword, "tcp_user_timeout") == 0 && o->val && std::atoi(o->val) > 0)
      allowed = std::chrono::milliseconds(std::atoi(o->val));
  PQconninfoFree(options);
  return allowed;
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

// A statement the server refused, by its SQLSTATE: the kind of refusal,
// in a few words.
struct Refusal {
  std::string_view state;
  Kind kind;
  Phrase summary;
};

Refusal refusal_of(const PGresult* r) {
  static constexpr Refusal refusals[] = {
      {"42501", Kind::refused, no_privileges},
      {"25006",
       Kind::read_only,
       {"сервер не принимает изменений"_cp866, gettext_noop("the server takes no changes")}},
      {"53300", Kind::full, server_connections_taken},
      {"55P03",
       Kind::busy,
       {"запись занята другим оператором"_cp866,
        gettext_noop("the record is held by another operator")}},
  };
  const std::string_view state = sql_state(r);
  for (const Refusal& refusal : refusals)
    if (refusal.state == state) return refusal;
  return {state, Kind::refused, {"сервер отказал"_cp866, gettext_noop("the server refused")}};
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

ServerTables::Connection::Connection(std::string conninfo, Use use, WaitHook go_on,
                                     Loading* loading)
    : conninfo_(std::move(conninfo)), use_(use), go_on_(std::move(go_on)) {
  connect(loading);
}

ServerTables::Connection::~Connection() = default;

void ServerTables::Connection::Finish::operator()(PGconn* conn) const {
  PQfinish(conn);
}

// A reason for the operator: a few words, then libpq's, masked while still
// in UTF-8, as the password was given.
Wording ServerTables::Connection::reason(const Phrase& summary,
                                         std::string_view libpq_message) const {
  return explained(summary, Wording(message_text(without_password(libpq_message, conninfo_))));
}

void ServerTables::Connection::connect(Loading* loading) {
  conn_.reset();
  begun_ = false;
  silent_ = false;
  stopped_ = false;
  conn_.reset(connection_made(connection_settings()));
  if (!stopped_ && !options_refused_ &&
      std::string_view(PQerrorMessage(conn_.get())).find(options_refused) !=
          std::string_view::npos) {
    options_refused_ = true;
    conn_.reset(connection_made(connection_settings()));
  }
  if (stopped_) throw ServerError(Kind::unreachable, stopped_waiting);
  if (PQstatus(conn_.get()) != CONNECTION_OK) {
    const std::string message = PQerrorMessage(conn_.get());
    conn_.reset();
    const ConnectionFailure failure = connection_summary(message);
    throw ServerError(failure.kind, reason(failure.summary, message));
  }
  silence_ = silence_allowed(conn_.get());
  // libpq would print the server's notices on standard error, over the screen.
  PQsetNoticeProcessor(
      conn_.get(), [](void*, const char*) {}, nullptr);
  ensure_schema(loading);
}

// The keywords and their values: the defaults, then the connection
// string, which overrides them, then the encoding, always UTF-8.
ServerTables::Connection::Settings ServerTables::Connection::connection_settings() const {
  Settings settings;
  for (const DefaultSetting& d : default_settings) {
    if (d.variable && std::getenv(d.variable)) continue;
    if (options_refused_ && std::string_view(d.keyword) == "options") continue;
    settings.emplace_back(d.keyword, d.value);
  }
  settings.emplace_back("fallback_application_name", "avto");
  settings.emplace_back("dbname", conninfo_);
  settings.emplace_back("client_encoding", "UTF8");
  return settings;
}

// libpq's connect blocks for as long as each host takes, up to
// connect_timeout a host, and goes on to the next host only that way: it
// runs on a thread of its own, so that the one waiting hears of the wait
// and may stop it. A connect stopped goes on there, and is freed there.
PGconn* ServerTables::Connection::connection_made(Settings settings) {
  struct Attempt {
    std::mutex mutex;
    std::condition_variable done;
    PGconn* conn = nullptr;
    bool finished = false;
    bool given_up = false;
  };
  const auto attempt = std::make_shared<Attempt>();
  std::thread connecting([attempt, settings = std::move(settings)] {
    std::vector<const char*> k, v;
    for (const auto& [keyword, value] : settings) {
      k.push_back(keyword.c_str());
      v.push_back(value.c_str());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    // libpq's own words in English, whatever locale the screen runs in: its
    // failures are told apart by them.
    const locale_t english = newlocale(LC_ALL_MASK, "C", nullptr);
    if (english) uselocale(english);
    PGconn* conn = PQconnectdbParams(k.data(), v.data(), 1);
    if (english) {
      uselocale(LC_GLOBAL_LOCALE);
      freelocale(english);
    }
    const std::lock_guard lock(attempt->mutex);
    if (attempt->given_up) {
      PQfinish(conn);
      return;
    }
    attempt->conn = conn;
    attempt->finished = true;
    attempt->done.notify_one();
  });
  using std::chrono::milliseconds;
  constexpr milliseconds slice{100};
  const auto began = std::chrono::steady_clock::now();
  std::unique_lock lock(attempt->mutex);
  // With the lock held: a connection made meanwhile is freed here, one still
  // being made is left to its thread.
  const auto give_up = [&] {
    attempt->given_up = true;
    const bool finished = attempt->finished;
    if (finished) PQfinish(attempt->conn);
    lock.unlock();
    if (finished)
      connecting.join();
    else
      connecting.detach();
  };
  while (!attempt->done.wait_for(lock, slice, [&] { return attempt->finished; })) {
    const auto waited =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - began);
    lock.unlock();
    bool go_on = true;
    try {
      go_on = !go_on_ || go_on_(waited, true);
    } catch (...) {  // the program ends, or the screen failed
      lock.lock();
      give_up();
      throw;
    }
    lock.lock();
    if (!go_on && !attempt->finished) {
      give_up();
      stopped_ = true;
      return nullptr;
    }
  }
  lock.unlock();
  // The thread's own end (the TLS library's state of it freed) is at hand.
  connecting.join();
  return attempt->conn;
}

void ServerTables::Connection::ensure_connected() {
  if (!connected()) connect();
}

bool ServerTables::Connection::connected() const {
  return conn_ && PQstatus(conn_.get()) == CONNECTION_OK;
}

// Read once a connection is made: none of it changes while it stands, and
// the main menu's line asks for it between every two keys.
ServerTables::Place ServerTables::Connection::place_now() const {
  const auto text = [](const char* value) { return std::string(value ? value : ""); };
  return {text(PQdb(conn_.get())),      text(PQhost(conn_.get())),
          text(PQport(conn_.get())),    identity_,
          PQsslInUse(conn_.get()) != 0, on_this_machine(conn_.get())};
}

void ServerTables::Connection::fail(const PGresult* r) const {
  if (PQstatus(conn_.get()) != CONNECTION_OK)
    throw ServerError(Kind::unreachable, reason(connection_lost, PQerrorMessage(conn_.get())));
  const Refusal refusal = refusal_of(r);
  throw ServerError(refusal.kind, reason(refusal.summary, r ? PQresultErrorMessage(r)
                                                            : PQerrorMessage(conn_.get())));
}

// Waits for the server's bytes until it is silent for longer than the
// link allows; false, the silence noted, when it was or the link broke.
bool ServerTables::Connection::input_arrived() {
  using std::chrono::milliseconds;
  // In slices, so that the one waiting hears of it and may stop it.
  constexpr milliseconds slice{100};
  pollfd ready{PQsocket(conn_.get()), POLLIN, 0};
  int n = 0;
  const milliseconds allowed = std::max(silence_, patience_);
  for (milliseconds waited{0}; n == 0 && waited < allowed;) {
    const milliseconds next = std::min(slice, allowed - waited);
    do {
      n = ::poll(&ready, 1, static_cast<int>(next.count()));
    } while (n < 0 && errno == EINTR);
    waited += next;
    if (n == 0 && go_on_ && !go_on_(waited, false)) {
      stopped_ = true;
      return false;
    }
  }
  silent_ = n == 0;
  return n > 0 && PQconsumeInput(conn_.get()) == 1;
}

// The connection is given up when nothing came: as a broken one.
void ServerTables::Connection::await_input() {
  stopped_ = false;
  if (input_arrived()) return;
  const Phrase& why = stopped_ ? stopped_waiting : silent_ ? no_answer_in_time : connection_lost;
  const std::string message = PQerrorMessage(conn_.get());
  conn_.reset();
  throw ServerError(Kind::unreachable, reason(why, message));
}

Result ServerTables::Connection::last_result() {
  Result last(nullptr);
  for (Result next = next_result(); next.get(); next = next_result()) last = std::move(next);
  return last;
}

void ServerTables::Connection::begin(const char* sql, const Params& params) {
  settle();
  const std::vector<const char*> p = params.pointers();
  if (!PQsendQueryParams(conn_.get(), sql, params.size(), nullptr, p.data(), nullptr, nullptr, 0))
    fail(nullptr);
  begun_ = true;
}

bool ServerTables::Connection::answer_within(std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  pollfd ready{PQsocket(conn_.get()), POLLIN, 0};
  for (;;) {
    if (PQconsumeInput(conn_.get()) != 1) {
      begun_ = false;
      fail(nullptr);
    }
    if (!PQisBusy(conn_.get())) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    int n = 0;
    do {
      n = ::poll(&ready, 1, static_cast<int>(left.count()));
    } while (n < 0 && errno == EINTR);
  }
}

Result ServerTables::Connection::answer() {
  begun_ = false;
  return succeeded(last_result());
}

Result ServerTables::Connection::succeeded(Result r) const {
  const ExecStatusType status = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(r.get());
  return r;
}

// A statement begun in the background is waited for, its answer left
// unread, before another goes: one at a time on a connection.
void ServerTables::Connection::settle() {
  if (!begun_ || !conn_) return;
  begun_ = false;
  last_result();
}

Result ServerTables::Connection::exec(const char* sql, const Params& params) {
  begin(sql, params);
  return answer();
}

void ServerTables::Connection::exec_quietly(const char* sql) {
  if (!PQsendQuery(conn_.get(), sql)) return;
  // A clean-up: a connection that does not answer is given up, and made
  // again at the next call.
  for (;;) {
    if (PQisBusy(conn_.get()) && !input_arrived()) {
      conn_.reset();
      return;
    }
    if (PQisBusy(conn_.get())) continue;
    PGresult* rest = PQgetResult(conn_.get());
    if (!rest) return;
    PQclear(rest);
  }
}

// The statements before the COPY answer first, each handed to `answered`;
// a failure anywhere still reads the rest off the connection, which takes
// no other command before.
void ServerTables::Connection::copy_out(std::string_view sql,
                                        const std::function<void(const Result&)>& answered,
                                        const std::function<void(std::string_view)>& take) {
  settle();
  if (!PQsendQuery(conn_.get(), std::string(sql).c_str())) fail(nullptr);
  for (;;) {
    Result r = next_result();
    const ExecStatusType status = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COPY_OUT) break;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail_after_rest(std::move(r));
    answered(r);
  }
  std::exception_ptr refused;
  for (;;) {
    char* line = nullptr;
    const int length = PQgetCopyData(conn_.get(), &line, 1);
    if (length == 0) {
      await_input();
      continue;
    }
    if (length < 0) break;
    const std::unique_ptr<char, decltype(&PQfreemem)> owned(line, &PQfreemem);
    if (refused) continue;
    try {
      take(std::string_view(line, static_cast<std::size_t>(length)));
    } catch (...) {
      refused = std::current_exception();
    }
  }
  for (Result r = next_result(); r.get(); r = next_result())
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) fail_after_rest(std::move(r));
  if (refused) std::rethrow_exception(refused);
}

Result ServerTables::Connection::next_result() {
  while (PQisBusy(conn_.get())) await_input();
  return Result(PQgetResult(conn_.get()));
}

void ServerTables::Connection::fail_after_rest(Result failed) {
  while (next_result().get()) {
  }
  fail(failed.get());
}

// --- the tables ---

// Runs the statements of `sql`, several in one, as only the simple query
// protocol does; the answer, failed or not.
Result ServerTables::Connection::exec_script(std::string_view sql) {
  settle();
  if (!PQsendQuery(conn_.get(), std::string(sql).c_str())) fail(nullptr);
  return last_result();
}

namespace {

// Why the tables cannot be used.
constexpr Phrase tables_not_creatable{
    "в базе нет таблиц регистра, а роль не может их создать: их создает администратор"_cp866,
    gettext_noop("the database has no tables of the register, and the role may not create them: "
                 "an administrator creates them")};
constexpr Phrase ask_for_upgrade{
    "таблицы регистра версии 1, а программа работает с версией %s: попросите администратора "
    "обновить их (их обновляет первый запуск программы владельцем таблиц)"_cp866,
    gettext_noop("the register's tables are of version 1, and the program works with version "
                 "%s: ask the administrator to upgrade them (the first start of the program by "
                 "the tables' owner upgrades them)")};
constexpr Phrase tables_missing{
    "в базе нет таблиц регистра: их создает администратор"_cp866,
    gettext_noop("the database has no tables of the register: an administrator creates them")};
constexpr Phrase table_missing{"в базе нет таблицы регистра %s"_cp866,
                               gettext_noop("the database lacks the register's table %s")};
constexpr Phrase no_schema_row{"в базе нет таблиц регистра"_cp866,
                               gettext_noop("the database has no tables of the register")};
constexpr Phrase owner_upgrades{
    "таблицы регистра версии 1: их обновляет до версии %s первый запуск программы владельцем "
    "таблиц"_cp866,
    gettext_noop("the register's tables are of version 1: the first start of the program by "
                 "the tables' owner upgrades them to version %s")};
constexpr Phrase tables_newer{
    "таблицы регистра новее программы: версия %s, программа знает версию %s"_cp866,
    gettext_noop("the register's tables are newer than the program: version %s, the program "
                 "knows version %s")};
constexpr Phrase tables_unknown{
    "таблицы регистра неизвестной версии %s, программа знает версию %s"_cp866,
    gettext_noop("the register's tables are of an unknown version %s, the program knows "
                 "version %s")};

Wording known_version() {
  return Wording(std::to_string(schema_version));
}

}  // namespace

// Copies starting at once on an empty database each try: the first to
// commit wins, the others fail on its objects and find them made.
void ServerTables::Connection::create_tables() {
  const Patience patience(*this, long_work);
  Transaction t(*this, "BEGIN");
  Result r = exec_script(schema_sql());
  if (PQresultStatus(r.get()) == PGRES_COMMAND_OK) {
    t.commit();
    return;
  }
  if (created_meanwhile(r.get())) return;
  if (is_privilege_error(r.get()))
    throw ServerError(Kind::no_tables, reason(tables_not_creatable, PQresultErrorMessage(r.get())));
  fail(r.get());
}

// Version 1's tables upgraded in one transaction by a role that owns them;
// a copy that waited for another's upgrade finds it done.
void ServerTables::Connection::upgrade_tables() {
  const bool owner = exec(
                         "SELECT pg_has_role(relowner, 'USAGE') FROM pg_class WHERE oid = "
                         "'avto_records'::regclass")
                         .text(0, 0) == "t";
  if (!owner) throw ServerError(Kind::old_schema, Wording(ask_for_upgrade, {known_version()}));
  const Patience patience(*this, long_work);
  Transaction t(*this, "BEGIN");
  // Taken before anything of the tables is read, so that a copy that waits
  // holds nothing the upgrade needs, and then finds it done.
  exec("LOCK TABLE avto_schema IN ACCESS EXCLUSIVE MODE");
  if (exec("SELECT version FROM avto_schema").integer(0, 0) != 1) return;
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
    if (name == names[4]) {
      const std::optional<SchemaRow> row = schema_row();
      if (row && row->version == 1) break;  // the upgrade makes it
    }
    throw ServerError(Kind::no_tables, name == names[0] ? Wording(tables_missing)
                                                        : Wording(table_missing, {Wording(name)}));
  }
}

namespace {

// The schema's version, the register's id and the role's rights in one
// statement, whichever version the tables are.
constexpr const char* schema_row_sql =
    "SELECT to_jsonb(s)->>'version', coalesce(to_jsonb(s)->>'register_id', ''),"
    " coalesce(has_table_privilege(to_regclass('avto_records'), 'INSERT')"
    " AND has_table_privilege(to_regclass('avto_records'), 'UPDATE')"
    " AND has_table_privilege(to_regclass('avto_records'), 'DELETE'), false)"
    " FROM avto_schema s";

}  // namespace

ServerTables::Connection::SchemaRow ServerTables::Connection::schema_row_of(const Result& r) {
  SchemaRow row;
  if (r.rows() > 0 && !r.is_null(0, 0)) row.version = r.integer(0, 0);
  if (r.rows() > 0) row.identity = std::string(r.text(0, 1));
  row.may_change = r.rows() > 0 && r.text(0, 2) == "t";
  return row;
}

// None when there is no schema table.
std::optional<ServerTables::Connection::SchemaRow> ServerTables::Connection::schema_row() {
  settle();
  if (!PQsendQuery(conn_.get(), schema_row_sql)) fail(nullptr);
  Result r = last_result();
  const ExecStatusType status = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK) {
    if (sql_state(r.get()) == "42P01") return std::nullopt;
    fail(r.get());
  }
  return schema_row_of(r);
}

// The schema's row and the register's load in one round trip. Tables of
// another version, or none, fail the load or give it nothing: the row is
// then asked for alone, and the load not taken.
std::optional<ServerTables::Connection::SchemaRow> ServerTables::Connection::schema_row_loading(
    Loading& loading) {
  std::optional<SchemaRow> row;
  try {
    // The check in the load's transaction, which a statement before its
    // BEGIN would have begun at another isolation level.
    copy_out(
        loading.begin + "; " + schema_row_sql + "; " + loading.rest,
        [&](const Result& r) {
          if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return;
          if (!row)
            row = schema_row_of(r);
          else
            loading.answered(r);
        },
        loading.take);
  } catch (const ServerError&) {
    if (!connected()) throw;
    exec_quietly("ROLLBACK");
    if (row && row->version == schema_version) throw;
  }
  loading.loaded = row && row->version == schema_version;
  return loading.loaded ? row : schema_row();
}

void ServerTables::Connection::ensure_schema(Loading* loading) {
  if (use_ == Use::reading) require_tables();
  std::optional<SchemaRow> row = loading ? schema_row_loading(*loading) : schema_row();
  if (!row) {
    create_tables();
    row = schema_row();
  }
  if (!row) throw ServerError(Kind::no_tables, no_schema_row);
  if (row->version == 1 && use_ == Use::reading)
    throw ServerError(Kind::old_schema, Wording(owner_upgrades, {known_version()}));
  if (row->version == 1) {
    upgrade_tables();
    row = schema_row();
  }
  const std::optional<std::int64_t> version = row ? row->version : std::nullopt;
  if (version != schema_version) {
    const Wording found(version ? std::to_string(*version) : "?");
    throw ServerError(Kind::newer_schema,
                      Wording(version > schema_version ? tables_newer : tables_unknown,
                              {found, known_version()}));
  }
  identity_ = row->identity;
  may_change_ = row->may_change;
  last_place_ = place_now();
  // The feed is read as a copy would read it.
  if (use_ == Use::reading) exec("SELECT seq FROM avto_changes LIMIT 1");
}

}  // namespace avto
