#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/pending_changes.h"
#include "server/server_register.h"
#include "storage/register_storage.h"

namespace avto {

// The register on the screen kept on a PostgreSQL server, shared live with
// the other operators there.
//
// Every change a command makes is committed as it is made, one transaction
// each. The store holds the change before the server has answered; at the
// command's end (after_command) the store is brought to the server's state:
// the command's own entry or corrected record is taken out again, a record
// whose removal or correction was not made is put back in its place, and
// what the server committed, the command's change and the others', comes
// from the change log.
//
// A change the server cannot be reached for is kept in this copy's pending
// file (pending_changes.h) and sent, in order, before each later command
// until the server takes it; what copies that ended left pending is offered
// at the start as unsaved changes. Copies on one server never warn each
// other off.
class ServerStorage : public RegisterStorage, private StoreObserver {
 public:
  ServerStorage(StorageNotices& notices, std::string conninfo);

  // Connects: FatalError with the reason when the server cannot be used.
  // Found: the changes that ended copies left pending for this server.
  Opening open() override;
  // The changes left pending are given up.
  void start(RecordStore& store) override;
  // The changes left pending are sent, then the register is loaded.
  Restored restore(RecordStore& store) override;
  // The register as of one moment; FatalError when it cannot be read.
  StartLoad load_at_start(RecordStore& store) override;
  void before_command(RecordStore& store) override;
  void after_command(RecordStore& store) override;
  std::optional<StorageQuestion> question_before_load(const std::string& file_name) const override;
  std::optional<StorageQuestion> question_before_save(const std::string& file_name) const override;
  FileLoad load_file(RecordStore& store, const std::string& file_name) override;
  std::optional<FatalError> save_file(const RecordStore& store,
                                      const std::string& file_name) override;

 private:
  void record_appended(const RecordView& record) override;
  void record_removed(const RecordView& record) override;
  void record_replaced(const RecordView& old, const RecordView& replacement) override;

  // A removal or correction of `record`: its row goes with it, and comes
  // back with it when the change is not made.
  void take_out(const RecordView& record, PendingChange change);
  // A command's change: committed, or kept to be sent later, or told as
  // not made. False when it was not committed now.
  bool commit(const PendingChange& change);
  // What the server made of a change; throws ServerError.
  void send(const PendingChange& change);
  // The pending changes sent in order until one cannot be; how many went.
  struct Sent {
    std::size_t made = 0;
    bool all = true;
  };
  Sent send_pending();

  // The store's first record equal to `record`, the one a removal takes.
  std::size_t index_of(const RecordView& record) const;
  // A request id no other copy, and no other change of this one, gives.
  std::string next_request();

  // The store brought to the server's state: the changes since `reached_`,
  // or the whole register again after a replacement.
  void refresh(RecordStore& store);
  void reload(RecordStore& store);
  void apply(RecordStore& store, const RegisterChanges& changes);
  // The command's own change taken out of the store again.
  void undo_own_change(RecordStore& store);

  StorageNotices& notices_;
  std::string conninfo_;
  std::optional<ServerRegister> server_;
  std::optional<PendingChanges> pending_;
  PendingChanges::Left left_;  // found at the start
  std::string last_reason_;    // why the server was last out of reach
  RecordStore* store_ = nullptr;
  std::vector<RowId> rows_;  // rows_[i] is the store's i-th record
  std::int64_t reached_ = 0;
  bool drop_last_ = false;  // the command's record at the store's end, not yet as committed
  // A record the command removed or corrected without the server's
  // commit, to be put back where it was.
  struct PutBack {
    std::size_t at = 0;
    VehicleRecord record;
    RowId row;
  };
  std::optional<PutBack> put_back_;
  std::string copy_id_;
  std::uint64_t requests_ = 0;
};

}  // namespace avto
