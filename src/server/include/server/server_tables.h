#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_store.h"
#include "server/schema.h"
#include "server/server_error.h"

namespace avto {

// The register on a PostgreSQL server, shared live by several operators.
//
// One row per record: the ten fields (smallint for the integers, text in
// UTF-8 for the texts), a key that is never given twice, the record's place
// in the register's order and its version. A text's bytes 1-127 are the same
// code points, its bytes 128-255 the letters and signs code page 866 has
// there, so that every text comes back byte for byte and other tools read
// the Russian. The server keeps the register's rules, and its triggers write
// every change, by whichever client, to the change feed, which is also the
// register's history. Writers run in parallel; a copy reads the feed from a
// position that also covers the changes that commit late.

// Which row of the register a record is, as read: a correction or deletion
// names it, and is refused when the row has gone or changed since.
struct RowId {
  std::int64_t key = 0;
  std::int64_t version = 0;

  friend bool operator==(const RowId&, const RowId&) = default;
};

// Where a copy is in the change feed: the server's snapshot of the moment
// it last read it, as text. Empty: before any reading.
using FeedPosition = std::string;

// Every record in the register's order, with their rows, and the feed
// position that they reflect. A row that the program cannot read (a text
// code page 866 lacks, a NULL) is left out, its key listed.
struct RegisterSnapshot {
  RecordStore records;
  std::vector<RowId> rows;           // rows[i] is records' i-th record
  std::vector<std::int64_t> places;  // and places[i] its place
  FeedPosition position;
  std::vector<std::int64_t> unreadable;
};

// What was committed since a feed position, in the order of the changes.
struct RegisterChanges {
  // A record's row changed: the record the key names goes, and the row as
  // now, when there is one, goes to its place: at the end, but for a
  // change that committed after others that came later in the order.
  struct Change {
    std::int64_t key = 0;
    struct Now {
      RowId row;
      std::int64_t place = 0;
      VehicleRecord record;
    };
    std::optional<Now> now;
    bool unreadable = false;  // the row as now is there, but cannot be read
  };

  // Too many to take in one by one: load the register again.
  bool too_many = false;
  std::vector<Change> changes;
  // Rows written that the program cannot read: their records are gone from
  // the copy, and these keys shown nowhere.
  std::vector<std::int64_t> unreadable;
  FeedPosition position;
};

// A change: made, refused without any change because another operator
// changed or deleted the record since it was read, or made before under
// the same request (its answer was lost).
enum class ChangeResult { made, conflict, committed_before };

// A change as committed, with the feed since the position the copy gave,
// the change itself included when made.
struct Committed {
  ChangeResult result = ChangeResult::conflict;
  std::int16_t number = 0;  // an entry's number, when made or made before
  RowId row;                // the row entered or corrected, when made now
  RegisterChanges changes;
};

// One change of the register's history, as the server wrote it down.
struct HistoryEntry {
  std::string at;  // the server's time, to the second; empty before version 2
  std::string role;
  std::string address;  // the client's address; empty over a Unix socket
  std::string program;
  std::string kind;  // added, changed, removed, replaced
  std::int64_t key = 0;
  // The record's fields before and after, as the server holds them (UTF-8),
  // empty when there is none.
  std::vector<std::string> before;
  std::vector<std::string> after;
};

// The register's tables on the server, over one connection. Not for two
// threads at once; each copy, or thread, has its own.
//
// `request`, on the changes: an id the caller makes unique (a copy's journal
// entry), so that a change sent again after its answer was lost is not made
// twice: it is then reported as committed before.
class ServerTables final {
 public:
  // What the connection is for: reading only never creates or alters a
  // table, and finds every one of them there or fails.
  enum class Use { changes, reading };
  // Asked every tenth of a second while a call waits for the server, with
  // how long it has waited and whether for a connection; false stops the
  // call as an outage.
  using WaitHook = std::function<bool(std::chrono::milliseconds waited, bool connecting)>;

  // Connects (a libpq connection string or postgresql:// URI; libpq's
  // environment fills in what it does not say), and, for changes, creates
  // the tables in a database that has none, or upgrades version 1's, when
  // the role may, `go_on` asked while it waits; with `load_now`, loads the
  // register with the tables' check, for the first load(). Throws
  // ServerError.
  explicit ServerTables(std::string conninfo, Use use = Use::changes, WaitHook go_on = {},
                        bool load_now = false);
  ~ServerTables();
  ServerTables(const ServerTables&) = delete;
  ServerTables& operator=(const ServerTables&) = delete;

  // Every call below throws ServerError; after `unreachable` the next call
  // connects again first. Each is one statement, or one transaction.

  // Every record, in order, as of one moment (one REPEATABLE READ
  // transaction): for the start-up, and the snapshot a save or export writes.
  RegisterSnapshot load();
  // What was committed after `since`; one small query when nothing is new.
  RegisterChanges changes_since(const FeedPosition& since);
  std::int64_t count();

  // The same reading, begun without waiting for it: what was committed
  // after `since`, once its answer is there within `wait`; none until then.
  // Any other call first waits for it, its answer lost. A reading whose
  // connection the server closed is begun again once on a new one.
  void begin_changes_since(const FeedPosition& since);
  bool reading() const;
  std::optional<RegisterChanges> changes_within(std::chrono::milliseconds wait);
  // Whether this role may add, correct and remove records: else it only reads.
  bool may_change();

  // Each change is one call that also reads the feed since `since` (none
  // when it is empty).
  //
  // Puts the record at the end with the number `expected`, which the form
  // showed, unless a record holds it by then (the record's own number is
  // not used); else with the next record number: one more than the
  // largest; at 32767 the smallest free positive number; 1 when the
  // register is empty or every number is taken.
  Committed enter(const VehicleRecord& record, std::int16_t expected, std::string_view request = {},
                  const FeedPosition& since = {});
  // The record read as `row` becomes `corrected`, at the end.
  Committed correct(RowId row, const VehicleRecord& corrected, std::string_view request = {},
                    const FeedPosition& since = {});
  Committed remove(RowId row, std::string_view request = {}, const FeedPosition& since = {});

  // Every record replaced by those of `records`, in their order.
  void replace_all(const RecordStore& records);
  // Fills an empty register; ServerError not_empty when it holds records.
  void import_records(const RecordStore& records);

  // Asked every tenth of a second while a call waits for the server.
  void on_waiting(WaitHook go_on);

  // The register's changes, oldest first; only those of the records that
  // had, or got, the number, when one is given.
  std::vector<HistoryEntry> history(std::optional<std::int16_t> number = std::nullopt);

  // Where the connection went, as libpq reached it (its environment
  // included), in UTF-8 and without the password: for a line that names
  // the register. While the connection is down, where it last went.
  struct Place {
    std::string database;
    std::string host;  // a name, an address, or the Unix socket's directory
    std::string port;
    std::string identity;    // the register's own id, whatever names the server
    bool encrypted = false;  // TLS, whatever the sslmode asked for
    // Nothing goes across a network: a Unix socket, or TCP to a loopback
    // address or to this machine's own.
    bool local = false;
  };
  Place place() const;

  // The connection, known only to the server folder's own sources.
  struct Connection;

 private:
  // The call, made again once on a new connection when the server closed
  // the one it began on.
  template <typename Call>
  auto retried(Call call);

  std::unique_ptr<Connection> connection_;
  std::optional<RegisterSnapshot> first_load_;  // made with the connection, until a call comes
  FeedPosition reading_since_;                  // of the reading begun last
};

}  // namespace avto
