#include "server/server_register.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "records/record_fields.h"
#include "system/cp866.h"

namespace avto {

namespace {

using Kind = ServerError::Kind;

// --- texts: code page 866 in the program, UTF-8 on the server ---

// A record's text as the server stores it. A NUL byte would end the text
// libpq sends, so it is refused rather than cut.
std::string server_text(std::string_view cp866) {
  if (cp866.find('\0') != std::string_view::npos)
    throw ServerError(Kind::bad_record,
                      std::string("в тексте записи байт 0, которого сервер не хранит"_cp866));
  return cp866_to_utf8(cp866, ControlCodes::as_ascii);
}

// A server text as code page 866 in `out`; the first character that code
// page 866 lacks (U+FFFD for bytes that are no UTF-8), or none.
std::optional<char32_t> program_text(std::string_view utf8, std::string& out) {
  const std::optional<Utf8TextFault> fault = utf8_text_to_cp866(utf8, out);
  if (!fault) return std::nullopt;
  return fault->lacking.value_or(0xFFFD);
}

// --- messages ---

// libpq's message on one line, in code page 866 (what it lacks is dropped).
std::string message_text(std::string_view utf8) {
  std::string line;
  for (const char ch : utf8) {
    if (ch == '\n' || ch == '\t') {
      if (!line.empty() && line.back() != ' ') line.push_back(' ');
    } else {
      line.push_back(ch);
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return utf8_to_cp866(line);
}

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
      {"does not exist", "нет такой базы данных или роли"_cp866},
      {"connection info string", "строка подключения записана неверно"_cp866},
      {"invalid", "строка подключения записана неверно"_cp866},
  };
  for (const Case& c : cases)
    if (message.find(c.found) != std::string_view::npos) return c.summary;
  return "нет связи с сервером"_cp866;
}

// --- statements ---

struct ResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// The values of a statement, every one a parameter, as text or NULL.
class Params {
 public:
  void add(std::optional<std::string> value) { values_.push_back(std::move(value)); }
  void add(std::int64_t value) { values_.push_back(std::to_string(value)); }
  // The ten fields; the number NULL unless `with_number`.
  void add_record(const RecordView& r, bool with_number = true) {
    for (const FieldDescription& f : field_table) {
      if (f.field == RecordField::number && !with_number)
        add(std::optional<std::string>());
      else if (f.view_integer)
        add(std::int64_t{r.*f.view_integer});
      else
        add(server_text(r.*f.view_text));
    }
  }
  int size() const { return static_cast<int>(values_.size()); }
  std::vector<const char*> pointers() const {
    std::vector<const char*> p;
    p.reserve(values_.size());
    for (const std::optional<std::string>& v : values_) p.push_back(v ? v->c_str() : nullptr);
    return p;
  }

 private:
  std::vector<std::optional<std::string>> values_;
};

std::int64_t integer_of(std::string_view text) {
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::int64_t integer_at(const PGresult* r, int row, int column) {
  return integer_of(
      {PQgetvalue(r, row, column), static_cast<std::size_t>(PQgetlength(r, row, column))});
}

bool is_null(const PGresult* r, int row, int column) {
  return PQgetisnull(r, row, column) != 0;
}

// The ten fields as columns, in field order.
std::string field_columns() {
  std::string list;
  for (const FieldDescription& f : field_table) {
    if (!list.empty()) list += ", ";
    list += f.name;
  }
  return list;
}

// Writers take this lock, one at a time, for their whole transaction.
constexpr std::int64_t register_lock = 0x6176746F;  // "avto"

constexpr std::string_view schema_text =
    R"(-- The register of vehicle technical passports, shared by several operators.
-- Texts are UTF-8; the integers are those of the program, -32768 to 32767.

-- The one row says which version of these tables the database holds.
CREATE TABLE avto_schema (
  one boolean PRIMARY KEY DEFAULT true CHECK (one),
  version integer NOT NULL
);
INSERT INTO avto_schema (version) VALUES (1);

-- One row per record. place is the record's place in the register's order;
-- version is the seq of the change that wrote the row.
CREATE TABLE avto_records (
  key bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  number smallint NOT NULL,
  make text NOT NULL,
  year smallint NOT NULL,
  engine_no smallint NOT NULL,
  chassis_no smallint NOT NULL,
  plate text NOT NULL,
  surname text NOT NULL,
  first_name text NOT NULL,
  patronymic text NOT NULL,
  district text NOT NULL,
  place bigint NOT NULL UNIQUE,
  version bigint NOT NULL
);
CREATE INDEX avto_records_number ON avto_records (number);

-- Every change, in the order committed: added and removed name a record's
-- key, replaced replaced every record. request is the id a copy gave the
-- change, so that a change sent again is not made twice.
CREATE SEQUENCE avto_change_seq;
CREATE TABLE avto_changes (
  seq bigint PRIMARY KEY,
  kind text NOT NULL CHECK (kind IN ('added', 'removed', 'replaced')),
  key bigint,
  request text UNIQUE
);
)";

// The next record number, as the store gives it: largest + 1; at 32767 the
// smallest free positive number (1, or one more than the first number that
// the next in the number index's order does not follow at once); 1 when the
// register is empty or every number is taken.
constexpr std::string_view next_number_sql =
    "(SELECT CASE WHEN largest IS NULL THEN 1 WHEN largest < 32767 THEN largest + 1"
    " WHEN NOT EXISTS (SELECT 1 FROM avto_records WHERE number = 1) THEN 1"
    " ELSE coalesce((SELECT n + 1 FROM (SELECT number AS n, lead(number) OVER (ORDER BY number)"
    " AS next FROM avto_records WHERE number >= 1) taken"
    " WHERE n < 32767 AND (next IS NULL OR next > n + 1) ORDER BY n LIMIT 1), 1) END"
    " FROM (SELECT max(number) AS largest FROM avto_records) m)";

// A statement's parameter $n.
std::string placeholder(std::size_t n) {
  std::string text(1, '$');
  text += std::to_string(n);
  return text;
}

// Inserts one record at the end, with its change, and returns its key,
// version and number: the record's fields are $1-$10, a NULL number giving
// the next one, and the request $11.
std::string append_sql() {
  std::string values;
  for (std::size_t i = 0; i < field_count; ++i) {
    const std::string param = placeholder(i + 1);
    if (i > 0) values += ", ";
    if (field_table[i].field == RecordField::number)
      values += "coalesce(" + param + "::smallint, " + std::string(next_number_sql) + ")";
    else
      values += param + (field_table[i].integer ? "::smallint" : "::text");
  }
  return "WITH r AS (INSERT INTO avto_records (" + field_columns() + ", place, version) SELECT " +
         values +
         ", (SELECT coalesce(max(place), 0) + 1 FROM avto_records), nextval('avto_change_seq')"
         " RETURNING key, version, number),"
         " c AS (INSERT INTO avto_changes (seq, kind, key, request)"
         " SELECT version, 'added', key, $11::text FROM r)"
         " SELECT key, version, number FROM r";
}

constexpr const char* remove_sql =
    "WITH d AS (DELETE FROM avto_records WHERE key = $1::bigint AND version = $2::bigint"
    " RETURNING key)"
    " INSERT INTO avto_changes (seq, kind, key, request)"
    " SELECT nextval('avto_change_seq'), 'removed', key, $3::text FROM d RETURNING seq";

constexpr const char* request_sql =
    "SELECT r.key, r.version, r.number FROM avto_changes c"
    " LEFT JOIN avto_records r ON r.key = c.key AND c.kind = 'added'"
    " WHERE c.request = $1::text ORDER BY c.seq DESC LIMIT 1";

// A replacement's rows go in batches of this many, one statement each.
constexpr std::size_t rows_per_batch = 1000;

}  // namespace

ServerError::ServerError(Kind kind, std::string reason)
    : std::runtime_error(reason), kind_(kind), reason_(std::move(reason)) {}

std::string_view schema_sql() {
  return schema_text;
}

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

// One libpq connection, made again when it broke.
struct ServerRegister::Connection {
  std::string conninfo;
  PGconn* conn = nullptr;

  ~Connection() { PQfinish(conn); }

  // A reason for the operator: a few Russian words, then libpq's, masked
  // while still in UTF-8, as the password was given.
  std::string reason(std::string_view summary, std::string_view libpq_message) const {
    return std::string(summary) + ": " + message_text(without_password(libpq_message, conninfo));
  }

  void connect() {
    PQfinish(conn);
    std::vector<const char*> keywords = {"fallback_application_name", "dbname"};
    std::vector<const char*> values = {"avto", conninfo.c_str()};
    // Without it libpq waits for an unreachable host as long as the system does.
    if (!std::getenv("PGCONNECT_TIMEOUT")) {
      keywords.insert(keywords.begin(), "connect_timeout");
      values.insert(values.begin(), "10");
    }
    keywords.push_back("client_encoding");  // last, so that the texts are always UTF-8
    values.push_back("UTF8");
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    conn = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (PQstatus(conn) != CONNECTION_OK) {
      const std::string message = PQerrorMessage(conn);
      PQfinish(conn);
      conn = nullptr;
      throw ServerError(Kind::unreachable, reason(connection_summary(message), message));
    }
    // libpq would print the server's notices on standard error, over the screen.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    ensure_schema();
  }

  void ensure_connected() {
    if (!conn || PQstatus(conn) != CONNECTION_OK) connect();
  }

  [[noreturn]] void fail(const PGresult* r) const {
    if (PQstatus(conn) != CONNECTION_OK)
      throw ServerError(Kind::unreachable,
                        reason("связь с сервером потеряна"_cp866, PQerrorMessage(conn)));
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const bool privilege = state && std::string_view(state) == "42501";
    throw ServerError(Kind::refused, reason(privilege ? "нет прав"_cp866 : "сервер отказал"_cp866,
                                            r ? PQresultErrorMessage(r) : PQerrorMessage(conn)));
  }

  Result exec(const char* sql, const Params& params = {}) {
    const std::vector<const char*> p = params.pointers();
    Result r(PQexecParams(conn, sql, params.size(), nullptr, p.data(), nullptr, nullptr, 0));
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(r.get());
    return r;
  }
  Result exec(const std::string& sql, const Params& params = {}) {
    return exec(sql.c_str(), params);
  }

  // Runs a COPY ... TO STDOUT, handing each row's line to `take` as it
  // arrives.
  void copy_out(const std::string& sql, const std::function<void(std::string_view)>& take) {
    Result started(PQexec(conn, sql.c_str()));
    if (!started || PQresultStatus(started.get()) != PGRES_COPY_OUT) fail(started.get());
    // A row that cannot be taken ends the reading, but the rest is still
    // read off the connection, which takes no other command before.
    std::exception_ptr refused;
    for (;;) {
      char* line = nullptr;
      const int length = PQgetCopyData(conn, &line, 0);
      if (length < 0) break;
      const std::unique_ptr<char, decltype(&PQfreemem)> owned(line, &PQfreemem);
      if (refused) continue;
      try {
        take(std::string_view(line, static_cast<std::size_t>(length)));
      } catch (...) {
        refused = std::current_exception();
      }
    }
    Result ended(PQgetResult(conn));
    while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
    if (!ended || PQresultStatus(ended.get()) != PGRES_COMMAND_OK) fail(ended.get());
    if (refused) std::rethrow_exception(refused);
  }

  void lock_register() {
    Params p;
    p.add(register_lock);
    exec("SELECT pg_advisory_xact_lock($1::bigint)", p);
  }

  bool tables_there() {
    Result r = exec("SELECT to_regclass('avto_schema') IS NOT NULL");
    return std::string_view(PQgetvalue(r.get(), 0, 0)) == "t";
  }

  void ensure_schema();
  void create_tables();
};

namespace {

// One transaction; rolled back unless committed, when the connection still
// stands (a broken one has ended it on the server).
class Transaction {
 public:
  Transaction(ServerRegister::Connection& c, const char* begin);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();

 private:
  ServerRegister::Connection& c_;
  bool open_ = true;
};

}  // namespace

// Under the writers' lock, taken for the session so that the transaction
// that looks again starts after another copy's creation and sees it (a
// transaction's catalog lookups may not see what committed while it waited).
void ServerRegister::Connection::create_tables() {
  Params lock;
  lock.add(register_lock);
  exec("SELECT pg_advisory_lock($1::bigint)", lock);
  struct Unlock {
    PGconn* conn;
    ~Unlock() { PQclear(PQexec(conn, "SELECT pg_advisory_unlock_all()")); }
  } unlock{conn};
  Transaction t(*this, "BEGIN");
  if (tables_there()) return;
  Result r(PQexec(conn, schema_text.data()));
  if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
    const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
    if (state && std::string_view(state) == "42501")
      throw ServerError(Kind::no_tables,
                        reason("в базе нет таблиц регистра, а роль не может их создать: их "
                               "создает администратор"_cp866,
                               PQresultErrorMessage(r.get())));
    fail(r.get());
  }
  t.commit();
}

void ServerRegister::Connection::ensure_schema() {
  const auto version_found = [this] {
    Result r = exec("SELECT version FROM avto_schema");
    return PQntuples(r.get()) > 0 ? std::optional(integer_at(r.get(), 0, 0)) : std::nullopt;
  };
  if (!tables_there()) create_tables();
  const std::optional<std::int64_t> version = version_found();
  if (version != schema_version) {
    const std::string found = version ? std::to_string(*version) : "?";
    throw ServerError(
        version > schema_version ? Kind::newer_schema : Kind::refused,
        std::string(version > schema_version ? "таблицы регистра новее программы: версия "_cp866
                                             : "таблицы регистра неизвестной версии "_cp866) +
            found + std::string(", программа знает версию "_cp866) +
            std::to_string(schema_version));
  }
}

Transaction::Transaction(ServerRegister::Connection& c, const char* begin) : c_(c) {
  c_.exec(begin);
}

Transaction::~Transaction() {
  if (open_ && PQstatus(c_.conn) == CONNECTION_OK) PQclear(PQexec(c_.conn, "ROLLBACK"));
}

void Transaction::commit() {
  c_.exec("COMMIT");
  open_ = false;
}

namespace {

// Reads the record whose ten fields are `text(0)` to `text(9)`, in field
// order, into `record`.
template <class FieldText>
void read_record(FieldText text, std::int64_t key, VehicleRecord& record) {
  for (std::size_t i = 0; i < field_count; ++i) {
    const FieldDescription& f = field_table[i];
    const std::string_view value = text(i);
    if (f.integer) {
      std::from_chars(value.data(), value.data() + value.size(), record.*f.integer);
      continue;
    }
    if (const std::optional<char32_t> lacking = program_text(value, record.*f.text))
      throw ServerError(Kind::unreadable,
                        std::string("в записи с ключом "_cp866) + std::to_string(key) +
                            std::string(" в поле "_cp866) + std::string(f.name) + " " +
                            code_point_name(*lacking) +
                            std::string(", которого нет в кодовой странице 866"_cp866));
  }
}

void read_record(const PGresult* r, int row, int first, std::int64_t key, VehicleRecord& record) {
  read_record(
      [&](std::size_t i) {
        const int column = first + static_cast<int>(i);
        return std::string_view(PQgetvalue(r, row, column),
                                static_cast<std::size_t>(PQgetlength(r, row, column)));
      },
      key, record);
}

// One row of COPY's text output: its fields split at the tabs, the escapes
// COPY writes (\\, \b, \f, \n, \r, \t, \v) undone. No field is NULL here.
class CopyRow {
 public:
  void read(std::string_view line) {
    std::size_t count = 0;
    fields_[0].clear();
    for (std::size_t i = 0; i < line.size() && line[i] != '\n'; ++i) {
      char ch = line[i];
      if (ch == '\t') {
        if (++count == fields_.size()) fields_.emplace_back();
        fields_[count].clear();
        continue;
      }
      if (ch == '\\' && i + 1 < line.size()) ch = unescaped(line[++i]);
      fields_[count].push_back(ch);
    }
    count_ = count + 1;
  }
  std::size_t size() const { return count_; }
  std::string_view operator[](std::size_t i) const { return fields_[i]; }

 private:
  static char unescaped(char ch) {
    switch (ch) {
      case 'b':
        return '\b';
      case 'f':
        return '\f';
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      case 'v':
        return '\v';
      default:
        return ch;
    }
  }

  std::vector<std::string> fields_ = std::vector<std::string>(1);
  std::size_t count_ = 0;
};

RowId row_at(const PGresult* r, int row, int key_column) {
  return {integer_at(r, row, key_column), integer_at(r, row, key_column + 1)};
}

}  // namespace

ServerRegister::ServerRegister(std::string conninfo) : connection_(std::make_unique<Connection>()) {
  connection_->conninfo = std::move(conninfo);
  connection_->connect();
}

ServerRegister::~ServerRegister() = default;

RegisterSnapshot ServerRegister::load() {
  Connection& c = *connection_;
  c.ensure_connected();
  Transaction t(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  RegisterSnapshot snapshot;
  Result reached = c.exec("SELECT coalesce(max(seq), 0) FROM avto_changes");
  snapshot.reached = integer_at(reached.get(), 0, 0);
  // Streamed, so that the server sends rows while they are read here, and a
  // large register never lies whole in libpq's memory besides the store.
  c.copy_out("COPY (SELECT key, version, " + field_columns() +
                 " FROM avto_records ORDER BY place) TO STDOUT",
             [&snapshot, row = CopyRow(), record = VehicleRecord()](std::string_view line) mutable {
               row.read(line);
               if (row.size() != 2 + field_count)
                 throw ServerError(Kind::unreadable,
                                   std::string("строка ответа сервера не читается"_cp866));
               snapshot.rows.push_back({integer_of(row[0]), integer_of(row[1])});
               read_record([&](std::size_t i) { return row[2 + i]; }, snapshot.rows.back().key,
                           record);
               snapshot.records.append_record(record);
             });
  t.commit();
  return snapshot;
}

RegisterChanges ServerRegister::changes_since(std::int64_t since) {
  Connection& c = *connection_;
  c.ensure_connected();
  // Each added row looked up by its key (LIMIT keeps the planner from a
  // scan of every record, which it may choose before it has statistics).
  static const std::string sql =
      "SELECT c.seq, c.kind, c.key, r.* FROM avto_changes c LEFT JOIN LATERAL (SELECT key, "
      "version, " +
      field_columns() +
      " FROM avto_records WHERE key = c.key AND c.kind = 'added' LIMIT 1) r ON true"
      " WHERE c.seq > $1::bigint ORDER BY c.seq";
  Params p;
  p.add(since);
  Result r = c.exec(sql, p);
  RegisterChanges changes;
  changes.reached = since;
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    changes.reached = integer_at(r.get(), i, 0);
    const std::string_view kind = PQgetvalue(r.get(), i, 1);
    if (kind == "replaced") {
      changes.replaced = true;
    } else if (kind == "removed") {
      changes.changes.push_back({std::nullopt, integer_at(r.get(), i, 2)});
    } else if (!is_null(r.get(), i, 3)) {  // an added row not removed since
      RegisterChanges::Added added{row_at(r.get(), i, 3), {}};
      read_record(r.get(), i, 5, added.row.key, added.record);
      changes.changes.push_back({std::move(added), 0});
    }
  }
  if (changes.replaced) changes.changes.clear();
  return changes;
}

std::int64_t ServerRegister::count() {
  Connection& c = *connection_;
  c.ensure_connected();
  Result r = c.exec("SELECT count(*) FROM avto_records");
  return integer_at(r.get(), 0, 0);
}

ServerRegister::Place ServerRegister::place() const {
  const PGconn* conn = connection_->conn;
  if (!conn) return {};
  const auto text = [](const char* value) { return std::string(value ? value : ""); };
  return {text(PQdb(conn)), text(PQhost(conn)), text(PQport(conn))};
}

namespace {

// The change this request made, when it was committed before: the row it
// added (zero when that has gone since).
std::optional<RowId> committed_request(ServerRegister::Connection& c, std::string_view request,
                                       std::int16_t* number = nullptr) {
  if (request.empty()) return std::nullopt;
  Params p;
  p.add(std::string(request));
  Result r = c.exec(request_sql, p);
  if (PQntuples(r.get()) == 0) return std::nullopt;
  if (is_null(r.get(), 0, 0)) return RowId{};
  if (number) *number = static_cast<std::int16_t>(integer_at(r.get(), 0, 2));
  return row_at(r.get(), 0, 0);
}

// A request as a parameter: NULL when the caller gave none.
std::optional<std::string> request_value(std::string_view request) {
  if (request.empty()) return std::nullopt;
  return std::string(request);
}

}  // namespace

EntryResult ServerRegister::enter(const VehicleRecord& record, std::int16_t expected,
                                  std::string_view request) {
  Connection& c = *connection_;
  c.ensure_connected();
  Params p;
  p.add_record(view_of(record), false);
  p.add(request_value(request));
  Transaction t(c, "BEGIN");
  c.lock_register();
  EntryResult result;
  result.expected = expected;
  if (const std::optional<RowId> before = committed_request(c, request, &result.number)) {
    result.row = *before;
    result.committed_before = true;
    return result;
  }
  static const std::string sql = append_sql();
  Result r = c.exec(sql, p);
  t.commit();
  result.row = row_at(r.get(), 0, 0);
  result.number = static_cast<std::int16_t>(integer_at(r.get(), 0, 2));
  return result;
}

namespace {

// Removes the row as read, with its change; false when it has gone or
// changed since.
bool remove_row(ServerRegister::Connection& c, RowId row, std::string_view request) {
  Params p;
  p.add(row.key);
  p.add(row.version);
  p.add(request_value(request));
  return PQntuples(c.exec(remove_sql, p).get()) == 1;
}

}  // namespace

CorrectionResult ServerRegister::correct(RowId row, const VehicleRecord& corrected,
                                         std::string_view request) {
  Connection& c = *connection_;
  c.ensure_connected();
  Params p;
  p.add_record(view_of(corrected));
  p.add(request_value(request));
  Transaction t(c, "BEGIN");
  c.lock_register();
  if (const std::optional<RowId> before = committed_request(c, request))
    return {ChangeResult::committed_before, *before};
  if (!remove_row(c, row, {})) return {ChangeResult::conflict, {}};
  static const std::string sql = append_sql();
  Result r = c.exec(sql, p);
  t.commit();
  return {ChangeResult::made, row_at(r.get(), 0, 0)};
}

ChangeResult ServerRegister::remove(RowId row, std::string_view request) {
  Connection& c = *connection_;
  c.ensure_connected();
  Transaction t(c, "BEGIN");
  c.lock_register();
  if (committed_request(c, request)) return ChangeResult::committed_before;
  if (!remove_row(c, row, request)) return ChangeResult::conflict;
  t.commit();
  return ChangeResult::made;
}

namespace {

// The statement that inserts `rows` records with their places and versions.
std::string insert_rows_sql(std::size_t rows) {
  constexpr std::size_t per_row = field_count + 2;
  std::string sql = "INSERT INTO avto_records (" + field_columns() + ", place, version) VALUES ";
  for (std::size_t row = 0; row < rows; ++row) {
    sql += row == 0 ? "(" : ", (";
    for (std::size_t i = 1; i <= per_row; ++i)
      sql += placeholder(row * per_row + i) + (i < per_row ? ", " : ")");
  }
  return sql;
}

// Every record replaced by `records`, in their order, under the writers' lock.
void put_all(ServerRegister::Connection& c, const RecordStore& records) {
  c.exec("DELETE FROM avto_records");
  c.exec("DELETE FROM avto_changes");
  Result change = c.exec(
      "INSERT INTO avto_changes (seq, kind) VALUES (nextval('avto_change_seq'), 'replaced')"
      " RETURNING seq");
  const std::int64_t version = integer_at(change.get(), 0, 0);
  const auto all = records.all_records();
  static const std::string full_batch = insert_rows_sql(rows_per_batch);
  for (std::size_t first = 0; first < all.size(); first += rows_per_batch) {
    const std::size_t rows = std::min(rows_per_batch, all.size() - first);
    Params p;
    for (std::size_t i = first; i < first + rows; ++i) {
      p.add_record(all[i]);
      p.add(static_cast<std::int64_t>(i + 1));
      p.add(version);
    }
    c.exec(rows == rows_per_batch ? full_batch : insert_rows_sql(rows), p);
  }
}

}  // namespace

void ServerRegister::replace_all(const RecordStore& records) {
  Connection& c = *connection_;
  c.ensure_connected();
  Transaction t(c, "BEGIN");
  c.lock_register();
  put_all(c, records);
  t.commit();
}

void ServerRegister::import_records(const RecordStore& records) {
  Connection& c = *connection_;
  c.ensure_connected();
  Transaction t(c, "BEGIN");
  c.lock_register();
  Result r = c.exec("SELECT EXISTS (SELECT 1 FROM avto_records)");
  if (std::string_view(PQgetvalue(r.get(), 0, 0)) == "t")
    throw ServerError(Kind::not_empty, std::string("в регистре на сервере уже есть записи"_cp866));
  put_all(c, records);
  t.commit();
}

}  // namespace avto
