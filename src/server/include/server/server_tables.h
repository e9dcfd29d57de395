#pragma once

#include <cstdint>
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
// the Russian. Every change is one transaction that also writes the change
// log, whose sequence tells another copy what it has not yet taken in.
// Writers take one lock in turn, so the log's order is the order in which
// the changes became visible.

// Which row a record of the register is, as read: a correction or deletion
// names it, and is refused when the row has gone or changed since.
struct RowId {
  std::int64_t key = 0;
  std::int64_t version = 0;

  friend bool operator==(const RowId&, const RowId&) = default;
};

// Every record in the register's order, with their rows, and the change log
// position that they reflect.
struct RegisterSnapshot {
  RecordStore records;
  std::vector<RowId> rows;  // rows[i] is records' i-th record
  std::int64_t reached = 0;
};

// What others committed since a position of the change log.
struct RegisterChanges {
  struct Added {
    RowId row;
    VehicleRecord record;  // to be put at the end
  };
  // In the order they were committed: a removal names a row read before.
  struct Change {
    std::optional<Added> added;
    std::int64_t removed_key = 0;  // when not added
  };

  bool replaced = false;  // every record was replaced: load the register again
  std::vector<Change> changes;
  std::int64_t reached = 0;
};

// An entry as committed.
struct EntryResult {
  std::int16_t number = 0;    // the number the record got
  std::int16_t expected = 0;  // the number shown before typing
  RowId row;
  // The request had been committed before (its answer was lost); the row
  // is zero when the record has been deleted since.
  bool committed_before = false;
};

// A correction or deletion: made, or refused without any change because
// another operator changed or deleted the record since it was read.
enum class ChangeResult { made, conflict, committed_before };

struct CorrectionResult {
  ChangeResult result = ChangeResult::conflict;
  RowId row;  // the corrected record's new row, when made
};

// The password of a connection string, masked: every password given in it
// (password=..., or the URI's user:password@ and ?password=), and that of
// PGPASSWORD, replaced by "***" in `message`. When the connection string
// cannot be read at all, every quoted part of the message is masked, since
// libpq quotes pieces of it there.
std::string without_password(std::string_view message, std::string_view conninfo);

// The register's tables on the server, over one connection. Not for two
// threads at once; each copy, or thread, has its own.
//
// `request`, on the changes: an id the caller makes unique (a copy's journal
// entry), so that a change sent again after its answer was lost is not made
// twice: it is then reported as committed before.
class ServerTables final {
 public:
  // What the connection is for: reading only never creates a table, and
  // finds every one of them there or fails.
  enum class Use { changes, reading };

  // Connects (a libpq connection string or postgresql:// URI; libpq's
  // environment fills in what it does not say), and, for changes, creates
  // the tables in a database that has none, when the role may. Throws
  // ServerError.
  explicit ServerTables(std::string conninfo, Use use = Use::changes);
  ~ServerTables();
  ServerTables(const ServerTables&) = delete;
  ServerTables& operator=(const ServerTables&) = delete;

  // Every call below throws ServerError; after `unreachable` the next call
  // connects again first.

  // Every record, in order, as of one moment (one REPEATABLE READ
  // transaction): for the start-up, and the snapshot a save or export writes.
  RegisterSnapshot load();
  // What others committed after `since`; one small query when nothing is new.
  RegisterChanges changes_since(std::int64_t since);
  std::int64_t count();
  // Whether this role may add and remove records: else it only reads.
  bool may_change();

  // Puts the record at the end with the number `expected`, which the form
  // showed, unless a record holds it by then (the record's own number is
  // not used); else with the next record number: one more than the
  // largest; at 32767 the smallest free positive number; 1 when the
  // register is empty.
  EntryResult enter(const VehicleRecord& record, std::int16_t expected,
                    std::string_view request = {});
  // Removes the record read as `row` and puts `corrected` at the end.
  CorrectionResult correct(RowId row, const VehicleRecord& corrected,
                           std::string_view request = {});
  ChangeResult remove(RowId row, std::string_view request = {});

  // Every record replaced by those of `records`, in their order.
  void replace_all(const RecordStore& records);
  // Fills an empty register; ServerError not_empty when it holds records.
  void import_records(const RecordStore& records);

  // Where the connection went, as libpq reached it (its environment
  // included), in UTF-8 and without the password: for a line that names
  // the register. Empty while there is no connection.
  struct Place {
    std::string database;
    std::string host;  // a name, an address, or the Unix socket's directory
    std::string port;
  };
  Place place() const;

  // The connection, known only to the server folder's own sources.
  struct Connection;

 private:
  std::unique_ptr<Connection> connection_;
};

}  // namespace avto
