#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "files/file_lock.h"
#include "records/vehicle_record.h"
#include "server/server_tables.h"

namespace avto {

// A change accepted on the screen that the server has not confirmed yet.
// Sent again under the same request id until it is, so that it is made
// once however often its answer was lost.
struct PendingChange {
  enum class Kind { enter, correct, remove };
  Kind kind = Kind::enter;
  std::string request;
  std::int16_t expected = 0;  // enter: the number the form showed
  RowId row;                  // correct, remove: the record's row as it was chosen
  VehicleRecord record{};     // enter, correct: the record to store

  friend bool operator==(const PendingChange&, const PendingChange&) = default;
};

// The pending changes of one copy, kept in a file of its own in the
// directory the program was started in, so that copies there never share
// one: ".avto.server.<copy>.pending". The first line names the register
// (register("<id>")); each
// change is then one line, written and flushed at once, so that a crash
// leaves all of it or none:
//   enter("<request>",<expected>)avto(...)
//   correct("<request>",<key>,<version>)avto(...)
//   remove("<request>",<key>,<version>)
// Lines end in CR LF; records are in the database file's syntax, and only
// the file's owner may read it (mode 0600). The file exists only while
// something is pending, and a lock beside it tells the copies that run from
// the files of copies that ended.
class PendingChanges final {
 public:
  // `earlier`: how files written before the register had an id named the
  // server; theirs are taken too.
  PendingChanges(std::string server, const std::string& copy, std::string earlier = {});

  const std::vector<PendingChange>& changes() const { return changes_; }
  bool empty() const { return changes_.empty(); }
  const std::string& path() const { return path_; }

  // The change kept after the others; false, with the reason in Russian,
  // when the disk did not take it: it is then not kept at all.
  bool add(const PendingChange& change, std::string& reason);
  // The first `count` changes are confirmed by the server.
  void confirmed(std::size_t count);
  // A change made turned the record's row `from` into `to`: the changes
  // after it that name `from` name `to`.
  void row_changed(RowId from, RowId to);

  // What copies that ended left pending for the same server: their files,
  // their changes in the files' order, the newest written when.
  struct Left {
    std::vector<std::string> files;
    std::vector<PendingChange> changes;
    std::time_t last_change = 0;
  };
  Left find_left() const;
  // The ended copies' changes become this copy's, after its own; their
  // files go. None is kept when the disk does not take them (the reason).
  bool take_over(const Left& left, std::string& reason);
  // The ended copies' changes given up.
  static void give_up(const Left& left);

 private:
  bool write_all(std::string& reason);

  std::string server_;   // the first line
  std::string earlier_;  // the first line of older files for the same server
  std::string path_;
  std::string lock_path_;
  std::optional<FileLock> lock_;  // taken with the first change kept
  std::vector<PendingChange> changes_;
};

// How a pending file names its server: by the register's own id, so that
// another spelling of the same server finds it; only changes for the same
// register are sent there.
std::string pending_server_line(const ServerTables::Place& place);
// How files named it before the register had an id: where the connection
// went, never the password.
std::string pending_place_line(const ServerTables::Place& place);

}  // namespace avto
