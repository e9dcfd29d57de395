#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/held_rows.h"
#include "server/pending_changes.h"
#include "server/server_tables.h"
#include "storage/register_storage.h"

namespace avto {

// The register on the screen kept on a PostgreSQL server, shared live with
// the other operators there.
//
// Every change is committed when it is asked for, one statement each, which
// also answers with the change feed since this copy last read it: the
// change, and what others committed before it. The store never shows a
// change the server has not made. Rows the program cannot read are left
// out, and told once, by their keys.
//
// Every change is written to this copy's pending file (pending_changes.h)
// before it is sent, and leaves it once the server made it; one the server
// cannot be reached for stays there and is sent, in order, before each
// later command until the server takes it; what copies that ended left pending is offered
// at the start as unsaved changes. Copies on one server never warn each
// other off.
class ServerStorage final : public RegisterStorage {
 public:
  ServerStorage(RecordStore& store, std::string conninfo);

  // Connects: FatalError with the reason when the server cannot be used.
  // Found: the changes that ended copies left pending for this server; a
  // role that may only read is reported.
  Opening open() override;
  // The changes left pending are given up.
  Notices start() override;
  // The changes left pending are sent, then the register is loaded.
  Restored restore() override;
  // The register as of one moment; FatalError when it cannot be read.
  StartLoad load_at_start() override;
  // Sends what is pending, then takes in what others committed.
  Notices refresh() override;
  // Begins taking in what others committed, unless changes wait for the
  // server or the command's change brought it; never waits for it.
  Notices after_command() override;
  // Sends what is pending, as refresh() does; else takes in what others
  // committed when the server answers at once, and else goes on with what
  // the store has, the reading left to finish in the background.
  Notices before_command() override;
  // Finishes a reading begun, or begins one when the last is a while ago.
  void keep_current() override;
  // A role that may only read.
  std::optional<Notice> changes_refused() const override;
  // The server and database, how many changes wait for it, and whether it
  // is out of reach.
  std::string where() const override;
  // The changes still waiting, to be offered at the next start here.
  Notices before_ending() const override;
  ChangeOutcome enter(const VehicleRecord& record) override;
  ChangeOutcome correct(RecordRef which, const VehicleRecord& corrected) override;
  ChangeOutcome remove(RecordRef which) override;
  std::optional<StorageQuestion> question_before_load(const std::string& file_name) const override;
  std::optional<StorageQuestion> question_before_save(const std::string& file_name) const override;
  LoadOutcome load_file(const std::string& file_name) override;
  SaveOutcome save_file(const std::string& file_name) override;

 private:
  // A change of the operator's: sent now, or kept behind those still waiting.
  ChangeOutcome commit(PendingChange change);
  // The change sent, and the feed its answer brought taken in; throws
  // ServerError.
  Committed send(const PendingChange& change);
  // What the operator is told of a change sent at once.
  ChangeOutcome outcome_of(const PendingChange& change, const Committed& committed);
  // The pending changes sent in order until one cannot be: how many the
  // server made, and whether every one went.
  struct Sent {
    std::size_t made = 0;
    bool all = true;
  };
  Sent send_pending(Notices& notices);

  // A request id no other copy, and no other change of this one, gives.
  std::string next_request();

  // The store brought to the server's state: the changes since `position_`,
  // or the whole register again when they are too many. Throws ServerError.
  void take_in();
  void reload();
  void apply(const RegisterChanges& changes);
  void hold_appended(const RegisterChanges::Change::Now& now);
  void put_in_place(std::vector<RegisterChanges::Change::Now> late);
  // take_in(), a failure told.
  Notices take_in_told();
  // The rows that cannot be shown, when some are not told yet.
  Notices unreadable_told();

  std::string conninfo_;
  std::optional<ServerTables> server_;
  std::optional<PendingChanges> pending_;
  PendingChanges::Left left_;  // found at the start
  std::string last_reason_;    // why the server was last out of reach
  bool out_of_reach_ = false;  // at the last call
  HeldRows rows_;
  bool may_change_ = true;
  bool feed_read_ = false;      // by a change since the last command began
  bool change_waited_ = false;  // the operation waiting carries a change of the operator's
  std::chrono::steady_clock::time_point last_read_{};  // by keep_current
  std::deque<std::chrono::milliseconds> round_trips_;  // of the last readings before commands
  FeedPosition position_;
  std::set<std::int64_t> unreadable_;  // the keys of rows not shown
  std::set<std::int64_t> told_;        // those the operator was told of
  std::string copy_id_;
  std::uint64_t requests_ = 0;
};

}  // namespace avto
