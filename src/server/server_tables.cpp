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
#include "system/language.h"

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

// A statement's parameter $n.
std::string placeholder(std::size_t n) {
  std::string text(1, '$');
  text += std::to_string(n);
  return text;
}

// `count` parameters from $`first` on, as a list.
std::string placeholders(std::size_t first, std::size_t count) {
  std::string list;
  for (std::size_t n = first; n < first + count; ++n)
    list += (n > first ? ", $" : "$") + std::to_string(n);
  return list;
}

// A replacement's rows go in batches of this many, one statement each.
constexpr Phrase unreadable_row{"строка ответа сервера не читается"_cp866,
                                gettext_noop("a row of the server's answer cannot be read")};
constexpr Phrase records_there{"в регистре на сервере уже есть записи"_cp866,
                               gettext_noop("the register on the server holds records already")};

constexpr std::size_t rows_per_batch = 1000;

// The columns of the server's answer to a change or a feed reading: the
// first row says where the copy now is and what became of its change, the
// rest are the feed.
enum Column { position, result, got, seq, kind, key, version, place, fields };
// One more feed row than this means too many to take in one by one.
constexpr int feed_limit = 50000;

// The record whose ten fields are the columns from `first` on; false, with
// the row's key listed, when the program cannot read it.
bool read_row(const Result& r, int row, int first, std::int64_t key, VehicleRecord& record,
              std::vector<std::int64_t>& unreadable) {
  FieldTexts texts;
  for (std::size_t i = 0; i < field_count; ++i) {
    const int column = first + static_cast<int>(i);
    if (!r.is_null(row, column)) texts[i] = r.text(row, column);
  }
  try {
    read_record(texts, key, record);
    return true;
  } catch (const ServerError&) {
    unreadable.push_back(key);
    return false;
  }
}

RegisterChanges read_feed(const Result& r) {
  RegisterChanges changes;
  changes.position = std::string(r.text(0, position));
  changes.too_many = r.rows() > feed_limit + 1;
  if (changes.too_many) return changes;
  for (int i = 1; i < r.rows(); ++i) {
    const std::string_view what = r.text(i, kind);
    if (what == "replaced") {
      changes.too_many = true;
      changes.changes.clear();
      return changes;
    }
    RegisterChanges::Change change{r.integer(i, key), std::nullopt, false};
    if (what != "removed") {
      RegisterChanges::Change::Now now{
          {change.key, r.integer(i, version)}, r.integer(i, place), {}};
      if (read_row(r, i, fields, change.key, now.record, changes.unreadable))
        change.now = std::move(now);
      else
        change.unreadable = true;
    }
    changes.changes.push_back(std::move(change));
  }
  return changes;
}

constexpr const char* feed_sql = "SELECT * FROM avto_feed($1::text)";

// A feed position as a parameter: NULL, which reads no feed, when empty.
std::optional<std::string> position_value(const FeedPosition& since) {
  if (since.empty()) return std::nullopt;
  return since;
}

Committed read_committed(const Result& r) {
  Committed committed;
  const std::string_view result_text = r.text(0, result);
  committed.result = result_text == "made"     ? ChangeResult::made
                     : result_text == "before" ? ChangeResult::committed_before
                                               : ChangeResult::conflict;
  if (!r.is_null(0, got)) committed.number = static_cast<std::int16_t>(r.integer(0, got));
  if (!r.is_null(0, key)) committed.row = {r.integer(0, key), r.integer(0, version)};
  committed.changes = read_feed(r);
  return committed;
}

}  // namespace

template <typename Call>
auto ServerTables::retried(Call call) {
  // The load made with the connection serves only a load that comes first.
  first_load_.reset();
  const bool was_open = connection_->connected();
  connection_->ensure_connected();
  try {
    return call();
  } catch (const ServerError& error) {
    // Closed by the server (a restart, a failover, a pooler's recycling):
    // made again, and the call with it, once. A change goes under its
    // request id, so that it is made once however the first answer ended.
    if (!was_open || error.kind() != Kind::unreachable || !connection_->closed_by_server()) throw;
    connection_->ensure_connected();
    return call();
  }
}

namespace {

// The transaction, then its position, the rows and the commit.
constexpr const char* load_begin = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
std::string load_rest() {
  return "SELECT avto_position(pg_current_snapshot(), NULL); COPY (SELECT key, version, place, " +
         field_columns() + " FROM avto_records ORDER BY place) TO STDOUT; COMMIT";
}

// A load's answers read into `snapshot`: its position, and each row as it
// arrives. Streamed, so that the server sends rows while they are read
// here, and a large register never lies whole in libpq's memory besides
// the store.
ServerTables::Connection::Loading loading_into(RegisterSnapshot& snapshot) {
  return {
      .begin = load_begin,
      .rest = load_rest(),
      .answered =
          [&snapshot](const Result& r) {
            if (r.rows() > 0) snapshot.position = std::string(r.text(0, 0));
          },
      .take =
          [&snapshot, row = CopyRow(), record = VehicleRecord()](std::string_view line) mutable {
            row.read(line);
            if (row.size() != 3 + field_count) throw ServerError(Kind::unreadable, unreadable_row);
            const RowId id{integer_of(row[0]), integer_of(row[1])};
            try {
              read_record(row.record_fields(3), id.key, record);
            } catch (const ServerError&) {
              snapshot.unreadable.push_back(id.key);
              return;
            }
            snapshot.rows.push_back(id);
            snapshot.places.push_back(integer_of(row[2]));
            snapshot.records.append_record(record);
          },
      .loaded = false};
}

}  // namespace

ServerTables::ServerTables(std::string conninfo, Use use, WaitHook go_on, bool load_now) {
  RegisterSnapshot snapshot;
  Connection::Loading loading = loading_into(snapshot);
  connection_ = std::make_unique<Connection>(std::move(conninfo), use, std::move(go_on),
                                             load_now ? &loading : nullptr);
  if (loading.loaded) first_load_ = std::move(snapshot);
}

ServerTables::~ServerTables() = default;

// One round trip; a failure rolls back what of it was begun. The load made
// with the connection serves the first, unless a call came between.
RegisterSnapshot ServerTables::load() {
  if (first_load_) return *std::exchange(first_load_, std::nullopt);
  return retried([&] {
    Connection& c = *connection_;
    RegisterSnapshot snapshot;
    const Connection::Loading loading = loading_into(snapshot);
    try {
      c.copy_out(loading.begin + "; " + loading.rest, loading.answered, loading.take);
    } catch (...) {
      if (c.connected()) c.exec_quietly("ROLLBACK");
      throw;
    }
    return snapshot;
  });
}

RegisterChanges ServerTables::changes_since(const FeedPosition& since) {
  return retried([&] {
    Connection& c = *connection_;
    Params p;
    p.add(position_value(since));
    return read_feed(c.exec(feed_sql, p));
  });
}

void ServerTables::begin_changes_since(const FeedPosition& since) {
  connection_->ensure_connected();
  Params p;
  p.add(position_value(since));
  connection_->begin(feed_sql, p);
  reading_since_ = since;
}

bool ServerTables::reading() const {
  return connection_->begun();
}

std::optional<RegisterChanges> ServerTables::changes_within(std::chrono::milliseconds wait) {
  if (!connection_->begun()) return std::nullopt;
  const auto answered = [&]() -> std::optional<RegisterChanges> {
    if (!connection_->answer_within(wait)) return std::nullopt;
    return read_feed(connection_->answer());
  };
  try {
    return answered();
  } catch (const ServerError& error) {
    // Closed by the server since it was begun: begun again once on a new
    // connection, as retried() makes a call again.
    if (error.kind() != Kind::unreachable || !connection_->closed_by_server()) throw;
    begin_changes_since(reading_since_);
    return answered();
  }
}

std::int64_t ServerTables::count() {
  return retried([&] {
    Connection& c = *connection_;
    Result r = c.exec("SELECT count(*) FROM avto_records");
    return r.integer(0, 0);
  });
}

bool ServerTables::may_change() {
  connection_->ensure_connected();
  return connection_->may_change();
}

void ServerTables::on_waiting(WaitHook go_on) {
  connection_->on_waiting(std::move(go_on));
}

ServerTables::Place ServerTables::place() const {
  return connection_->place();
}

namespace {

// The request and the feed position a change begins with.
Params change_params(std::string_view request, const FeedPosition& since) {
  Params p;
  p.add(std::string(request));
  p.add(position_value(since));
  return p;
}

// The call of a change function whose parameters after the request and the
// position are `rest`, of these types.
std::string change_call(std::string_view function, std::string_view types) {
  return "SELECT * FROM " + std::string(function) + "($1::text, $2::text" + std::string(types) +
         ")";
}

// The ten fields' types, as parameters from $`first` on.
std::string record_types(std::size_t first) {
  std::string list;
  for (std::size_t i = 0; i < field_count; ++i)
    list += ", " + placeholder(first + i) + (field_table[i].integer ? "::smallint" : "::text");
  return list;
}

}  // namespace

Committed ServerTables::enter(const VehicleRecord& record, std::int16_t expected,
                              std::string_view request, const FeedPosition& since) {
  return retried([&] {
    Connection& c = *connection_;
    VehicleRecord shown = record;
    shown.number = expected;
    Params p = change_params(request, since);
    p.add_record(view_of(shown));
    static const std::string sql = change_call("avto_enter", record_types(3));
    return read_committed(c.exec(sql, p));
  });
}

Committed ServerTables::correct(RowId row, const VehicleRecord& corrected, std::string_view request,
                                const FeedPosition& since) {
  return retried([&] {
    Connection& c = *connection_;
    Params p = change_params(request, since);
    p.add(row.key);
    p.add(row.version);
    p.add_record(view_of(corrected));
    static const std::string sql =
        change_call("avto_correct", ", $3::bigint, $4::bigint" + record_types(5));
    return read_committed(c.exec(sql, p));
  });
}

Committed ServerTables::remove(RowId row, std::string_view request, const FeedPosition& since) {
  return retried([&] {
    Connection& c = *connection_;
    Params p = change_params(request, since);
    p.add(row.key);
    p.add(row.version);
    static const std::string sql = change_call("avto_remove", ", $3::bigint, $4::bigint");
    return read_committed(c.exec(sql, p));
  });
}

namespace {

// The statement that inserts `rows` records.
std::string insert_rows_sql(std::size_t rows) {
  std::string sql = "INSERT INTO avto_records (" + field_columns() + ") VALUES ";
  for (std::size_t row = 0; row < rows; ++row)
    sql += (row == 0 ? "(" : ", (") + placeholders(row * field_count + 1, field_count) + ")";
  return sql;
}

// Every record replaced by `records`, in their order, other writers held
// off meanwhile; readers go on reading the register as it was.
void put_all(ServerTables::Connection& c, const RecordStore& records) {
  c.exec("DELETE FROM avto_records");
  const auto all = records.all_records();
  static const std::string full_batch = insert_rows_sql(rows_per_batch);
  for (std::size_t first = 0; first < all.size(); first += rows_per_batch) {
    const std::size_t rows = std::min(rows_per_batch, all.size() - first);
    Params p;
    for (std::size_t i = first; i < first + rows; ++i) p.add_record(all[i]);
    c.exec(rows == rows_per_batch ? full_batch : insert_rows_sql(rows), p);
  }
}

constexpr const char* hold_off_writers = "LOCK TABLE avto_records IN EXCLUSIVE MODE";

}  // namespace

void ServerTables::replace_all(const RecordStore& records) {
  return retried([&] {
    Connection& c = *connection_;
    const Connection::Patience patience(c, Connection::long_work);
    Transaction t(c, "BEGIN");
    c.exec(hold_off_writers);
    put_all(c, records);
    t.commit();
  });
}

void ServerTables::import_records(const RecordStore& records) {
  return retried([&] {
    Connection& c = *connection_;
    const Connection::Patience patience(c, Connection::long_work);
    Transaction t(c, "BEGIN");
    c.exec(hold_off_writers);
    Result r = c.exec("SELECT EXISTS (SELECT 1 FROM avto_records)");
    if (r.text(0, 0) == "t") throw ServerError(Kind::not_empty, records_there);
    put_all(c, records);
    t.commit();
  });
}

std::vector<HistoryEntry> ServerTables::history(std::optional<std::int16_t> number) {
  return retried([&] {
    Connection& c = *connection_;
    const auto fields_of = [](std::string_view side) {
      std::string list;
      for (const FieldDescription& f : field_table)
        list += ", " + std::string(side) + "->>'" + std::string(f.name) + "'";
      return list;
    };
    static const std::string sql =
        "SELECT coalesce(to_char(at, 'YYYY-MM-DD HH24:MI:SS'), ''), coalesce(role, ''),"
        " coalesce(host(address), ''), coalesce(program, ''), kind, coalesce(key, 0)" +
        fields_of("before") + fields_of("after") +
        " FROM avto_changes WHERE $1::smallint IS NULL"
        " OR (before->>'number')::smallint = $1::smallint"
        " OR (after->>'number')::smallint = $1::smallint ORDER BY seq";
    Params p;
    p.add(number ? std::optional(std::to_string(*number)) : std::nullopt);
    Result r = c.exec(sql, p);
    std::vector<HistoryEntry> entries;
    entries.reserve(static_cast<std::size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i) {
      HistoryEntry e{std::string(r.text(i, 0)),
                     std::string(r.text(i, 1)),
                     std::string(r.text(i, 2)),
                     std::string(r.text(i, 3)),
                     std::string(r.text(i, 4)),
                     r.integer(i, 5),
                     {},
                     {}};
      const auto side = [&](int first, std::vector<std::string>& out) {
        if (r.is_null(i, first)) return;
        for (std::size_t f = 0; f < field_count; ++f)
          out.emplace_back(r.text(i, first + static_cast<int>(f)));
      };
      side(6, e.before);
      side(6 + static_cast<int>(field_count), e.after);
      entries.push_back(std::move(e));
    }
    return entries;
  });
}

}  // namespace avto
