#include "server/server_tables.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/record_fields.h"
#include "server_connection.h"
#include "server_text.h"
#include "system/cp866.h"

namespace avto {

namespace {

using Kind = ServerError::Kind;

// The ten fields as columns, in field order.
std::string field_columns() {
  std::string list;
  for (const FieldDescription& f : field_table) {
    if (!list.empty()) list += ", ";
    list += f.name;
  }
  return list;
}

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

// How an insertion numbers its record: an entry keeps the number its form
// showed unless a record holds it, a correction keeps the record's own.
enum class Numbering { entry, correction };

// Inserts one record at the end, with its change, and returns its key,
// version and number: the record's fields are $1-$10, a number held
// (for an entry) giving the next one, and the request $11.
std::string append_sql(Numbering numbering) {
  std::string values;
  for (std::size_t i = 0; i < field_count; ++i) {
    const std::string param = placeholder(i + 1);
    if (i > 0) values += ", ";
    if (field_table[i].field == RecordField::number && numbering == Numbering::entry)
      values += "coalesce((SELECT " + param + "::smallint WHERE NOT EXISTS (SELECT 1 FROM " +
                "avto_records WHERE number = " + param + "::smallint)), " +
                std::string(next_number_sql) + ")";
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

RowId row_at(const Result& r, int row, int key_column) {
  return {r.integer(row, key_column), r.integer(row, key_column + 1)};
}

// The record whose ten fields are the columns from `first` on.
void read_record(const Result& r, int row, int first, std::int64_t key, VehicleRecord& record) {
  FieldTexts fields;
  for (std::size_t i = 0; i < field_count; ++i) {
    const int column = first + static_cast<int>(i);
    if (!r.is_null(row, column)) fields[i] = r.text(row, column);
  }
  read_record(fields, key, record);
}

}  // namespace

ServerTables::ServerTables(std::string conninfo, Use use)
    : connection_(std::make_unique<Connection>(std::move(conninfo), use)) {}

ServerTables::~ServerTables() = default;

RegisterSnapshot ServerTables::load() {
  Connection& c = *connection_;
  c.ensure_connected();
  Transaction t(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  RegisterSnapshot snapshot;
  Result reached = c.exec("SELECT coalesce(max(seq), 0) FROM avto_changes");
  snapshot.reached = reached.integer(0, 0);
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
               read_record(row.record_fields(2), snapshot.rows.back().key, record);
               snapshot.records.append_record(record);
             });
  t.commit();
  return snapshot;
}

RegisterChanges ServerTables::changes_since(std::int64_t since) {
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
  for (int i = 0; i < r.rows(); ++i) {
    changes.reached = r.integer(i, 0);
    const std::string_view kind = r.text(i, 1);
    if (kind == "replaced") {
      changes.replaced = true;
    } else if (kind == "removed") {
      changes.changes.push_back({std::nullopt, r.integer(i, 2)});
    } else if (!r.is_null(i, 3)) {  // an added row not removed since
      RegisterChanges::Added added{row_at(r, i, 3), {}};
      read_record(r, i, 5, added.row.key, added.record);
      changes.changes.push_back({std::move(added), 0});
    }
  }
  if (changes.replaced) changes.changes.clear();
  return changes;
}

std::int64_t ServerTables::count() {
  Connection& c = *connection_;
  c.ensure_connected();
  Result r = c.exec("SELECT count(*) FROM avto_records");
  return r.integer(0, 0);
}

bool ServerTables::may_change() {
  Connection& c = *connection_;
  c.ensure_connected();
  Result r = c.exec(
      "SELECT has_table_privilege('avto_records', 'INSERT')"
      " AND has_table_privilege('avto_records', 'DELETE')"
      " AND has_table_privilege('avto_changes', 'INSERT')"
      " AND has_sequence_privilege('avto_change_seq', 'USAGE')");
  return r.text(0, 0) == "t";
}

ServerTables::Place ServerTables::place() const {
  return connection_->place();
}

namespace {

// The change this request made, when it was committed before: the row it
// added (zero when that has gone since).
std::optional<RowId> committed_request(ServerTables::Connection& c, std::string_view request,
                                       std::int16_t* number = nullptr) {
  if (request.empty()) return std::nullopt;
  Params p;
  p.add(std::string(request));
  Result r = c.exec(request_sql, p);
  if (r.rows() == 0) return std::nullopt;
  if (r.is_null(0, 0)) return RowId{};
  if (number) *number = static_cast<std::int16_t>(r.integer(0, 2));
  return row_at(r, 0, 0);
}

// A request as a parameter: NULL when the caller gave none.
std::optional<std::string> request_value(std::string_view request) {
  if (request.empty()) return std::nullopt;
  return std::string(request);
}

}  // namespace

EntryResult ServerTables::enter(const VehicleRecord& record, std::int16_t expected,
                                std::string_view request) {
  Connection& c = *connection_;
  c.ensure_connected();
  VehicleRecord shown = record;
  shown.number = expected;
  Params p;
  p.add_record(view_of(shown));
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
  static const std::string sql = append_sql(Numbering::entry);
  Result r = c.exec(sql, p);
  t.commit();
  result.row = row_at(r, 0, 0);
  result.number = static_cast<std::int16_t>(r.integer(0, 2));
  return result;
}

namespace {

// Removes the row as read, with its change; false when it has gone or
// changed since.
bool remove_row(ServerTables::Connection& c, RowId row, std::string_view request) {
  Params p;
  p.add(row.key);
  p.add(row.version);
  p.add(request_value(request));
  return c.exec(remove_sql, p).rows() == 1;
}

}  // namespace

CorrectionResult ServerTables::correct(RowId row, const VehicleRecord& corrected,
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
  static const std::string sql = append_sql(Numbering::correction);
  Result r = c.exec(sql, p);
  t.commit();
  return {ChangeResult::made, row_at(r, 0, 0)};
}

ChangeResult ServerTables::remove(RowId row, std::string_view request) {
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
void put_all(ServerTables::Connection& c, const RecordStore& records) {
  c.exec("DELETE FROM avto_records");
  c.exec("DELETE FROM avto_changes");
  Result change = c.exec(
      "INSERT INTO avto_changes (seq, kind) VALUES (nextval('avto_change_seq'), 'replaced')"
      " RETURNING seq");
  const std::int64_t version = change.integer(0, 0);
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

void ServerTables::replace_all(const RecordStore& records) {
  Connection& c = *connection_;
  c.ensure_connected();
  Transaction t(c, "BEGIN");
  c.lock_register();
  put_all(c, records);
  t.commit();
}

void ServerTables::import_records(const RecordStore& records) {
  Connection& c = *connection_;
  c.ensure_connected();
  Transaction t(c, "BEGIN");
  c.lock_register();
  Result r = c.exec("SELECT EXISTS (SELECT 1 FROM avto_records)");
  if (r.text(0, 0) == "t")
    throw ServerError(Kind::not_empty, std::string("в регистре на сервере уже есть записи"_cp866));
  put_all(c, records);
  t.commit();
}

}  // namespace avto
