#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/vehicle_record.h"
#include "server/server_error.h"
#include "server/server_tables.h"

// libpq's own types, known here by name only: the connection's source
// alone includes libpq.
struct pg_conn;
struct pg_result;

namespace avto {

// The keywords of libpq's connection strings, as the libpq linked knows them.
const std::vector<std::string>& connection_keywords();

// The values of a statement, every one a parameter, as text or NULL.
class Params final {
 public:
  void add(std::optional<std::string> value) { values_.push_back(std::move(value)); }
  void add(std::int64_t value) { values_.push_back(std::to_string(value)); }
  // The ten fields; ServerError bad_record for a text the server cannot store.
  void add_record(const RecordView& r);
  int size() const { return static_cast<int>(values_.size()); }
  std::vector<const char*> pointers() const;

 private:
  std::vector<std::optional<std::string>> values_;
};

// A statement's answer: rows of columns, each a text or NULL.
class Result final {
 public:
  explicit Result(pg_result* result);

  int rows() const;
  std::string_view text(int row, int column) const;
  std::int64_t integer(int row, int column) const;
  bool is_null(int row, int column) const;
  pg_result* get() const { return result_.get(); }

 private:
  struct Free {
    void operator()(pg_result* result) const;
  };
  std::unique_ptr<pg_result, Free> result_;
};

// One libpq connection, made again when it broke. Every call throws
// ServerError: unreachable when the connection is gone (the next call
// connects again first), refused when the server refused the statement.
struct ServerTables::Connection {
  // The register loaded with the schema's check, in its round trip: the
  // load's transaction begun, the check in it, then the rest of the load
  // (its position, a COPY, the commit), their answers and rows as copy_out
  // hands them.
  struct Loading {
    std::string begin;
    std::string rest;
    std::function<void(const Result&)> answered;
    std::function<void(std::string_view)> take;
    bool loaded = false;
  };

  // Connects, and for changes creates the tables in a database that has
  // none, or upgrades version 1's, when the role may; with `loading`, loads
  // the register with the first statement.
  Connection(std::string conninfo, Use use, WaitHook go_on, Loading* loading = nullptr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // While it lives, a call may go without a byte from the server for as
  // long as a long statement's work takes (an import's, the tables'
  // making): up to `allowed`, beyond the link's own deadline. The session's
  // statement timeout ends that work on the server before.
  class Patience {
   public:
    Patience(Connection& c, std::chrono::milliseconds allowed)
        : c_(c), before_(std::exchange(c.patience_, allowed)) {}
    ~Patience() { c_.patience_ = before_; }
    Patience(const Patience&) = delete;
    Patience& operator=(const Patience&) = delete;

   private:
    Connection& c_;
    std::chrono::milliseconds before_;
  };
  static constexpr std::chrono::milliseconds long_work{60'000};

  void ensure_connected();
  bool connected() const;
  // Whether the server closed the connection, or it broke, rather than the
  // server falling silent past the link's deadline.
  bool closed_by_server() const { return !silent_ && !stopped_ && !connected(); }
  // Asked while a call waits for the server: false stops the wait.
  void on_waiting(WaitHook go_on) { go_on_ = std::move(go_on); }
  // Where the last connection made went, also while it is down.
  Place place() const { return last_place_; }
  // Whether the role may enter, correct and remove records, as of the
  // last connection made.
  bool may_change() const { return may_change_; }

  Result exec(const char* sql, const Params& params = {});
  Result exec(const std::string& sql, const Params& params = {}) {
    return exec(sql.c_str(), params);
  }
  // A statement sent without waiting for its answer: at most one at a time;
  // any other call first waits for it and leaves its answer unread.
  void begin(const char* sql, const Params& params);
  bool begun() const { return begun_; }
  // Whether the answer of what was begun is all there, waiting for it up
  // to `wait`.
  bool answer_within(std::chrono::milliseconds wait);
  // That answer; throws as exec() does.
  Result answer();

  // A statement whose answer does not matter, for a clean-up that must not
  // throw.
  void exec_quietly(const char* sql);
  // Runs statements, several in one, of which one is a COPY ... TO STDOUT:
  // the answer of each before it to `answered`, each row's line to `take`
  // as it arrives. Throws as exec() does.
  void copy_out(std::string_view sql, const std::function<void(const Result&)>& answered,
                const std::function<void(std::string_view)>& take);

 private:
  void connect(Loading* loading = nullptr);
  using Settings = std::vector<std::pair<std::string, std::string>>;
  Settings connection_settings() const;
  // libpq's connection with `settings` made, however it went; none when
  // the one waiting stopped it.
  pg_conn* connection_made(Settings settings);
  void settle();
  Place place_now() const;
  // The answer, when the statement succeeded; throws as exec() does.
  Result succeeded(Result r) const;
  // Waits for what the server sends, within the link's deadline; a silent
  // server is unreachable, the connection given up.
  void await_input();
  bool input_arrived();
  // The last result of what was sent, none when there is none.
  Result last_result();
  // The next result of what was sent, none after the last.
  Result next_result();
  // Throws for `failed` once the answers after it are read.
  [[noreturn]] void fail_after_rest(Result failed);
  Wording reason(const Phrase& summary, std::string_view libpq_message) const;
  [[noreturn]] void fail(const pg_result* result) const;
  // Reading only: every table there, else no_tables naming the first missing.
  void require_tables();
  void ensure_schema(Loading* loading);
  struct SchemaRow {
    std::optional<std::int64_t> version;
    std::string identity;
    bool may_change = false;  // the role's rights on the records
  };
  std::optional<SchemaRow> schema_row();
  std::optional<SchemaRow> schema_row_loading(Loading& loading);
  static SchemaRow schema_row_of(const Result& r);
  Result exec_script(std::string_view sql);
  void create_tables();
  void upgrade_tables();

  struct Finish {
    void operator()(pg_conn* conn) const;
  };

  std::string conninfo_;
  Use use_;
  std::string identity_;     // the register's, read with its version
  bool may_change_ = false;  // and the role's rights with them
  Place last_place_;         // of the last connection made
  std::chrono::milliseconds silence_{10'000};
  std::chrono::milliseconds patience_{0};  // a Patience's, while one lives
  bool silent_ = false;                    // the last call passed the deadline
  bool stopped_ = false;                   // the last wait was stopped by the one waiting
  bool begun_ = false;                     // a statement was sent whose answer is not read
  bool options_refused_ = false;           // by a pooler: the session's settings are not asked for
  WaitHook go_on_;
  std::unique_ptr<pg_conn, Finish> conn_;
};

// One transaction; rolled back unless committed, when the connection still
// stands (a broken one has ended it on the server).
class Transaction final {
 public:
  Transaction(ServerTables::Connection& c, const char* begin) : c_(c) { c_.exec(begin); }
  ~Transaction() {
    if (open_ && c_.connected()) c_.exec_quietly("ROLLBACK");
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit() {
    c_.exec("COMMIT");
    open_ = false;
  }

 private:
  ServerTables::Connection& c_;
  bool open_ = true;
};

}  // namespace avto
