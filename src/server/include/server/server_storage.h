#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/server_register.h"
#include "storage/register_storage.h"

namespace avto {

// The register on the screen kept on a PostgreSQL server, shared live with
// the other operators there.
//
// Every change a command makes is committed as it is made, one transaction
// each. The store then holds the change before the server has answered; at
// the command's end (after_command) the store is brought to the server's
// state: the command's own entry or corrected record is taken out again and
// comes back, as committed, with what the others committed, from the change
// log. A removal made or refused leaves the record out, as the server does
// by then (refused: another operator removed or corrected it, and the log
// brings what replaced it). Nothing is left over at start: no journal, no
// second copy to warn of.
class ServerStorage : public RegisterStorage, private StoreObserver {
 public:
  ServerStorage(StorageNotices& notices, std::string conninfo);

  // Connects: FatalError with the reason when the server cannot be used.
  Opening open() override;
  void start(RecordStore& store) override;
  // Nothing is ever left over to restore.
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

  // The store's first record equal to `record`, the one a removal takes.
  std::size_t index_of(const RecordView& record) const;
  // A request id no other copy, and no other change of this one, gives.
  std::string next_request();
  // Whether a change may be sent: the rows are the store's. Else it is
  // told, and the change is not made.
  bool ready_for_change();
  void unreachable(const ServerError& error, bool change_not_made);

  // The store brought to the server's state: the changes since `reached_`,
  // or the whole register again after a failure or a replacement.
  void refresh(RecordStore& store);
  void reload(RecordStore& store);
  void apply(RecordStore& store, const RegisterChanges& changes);

  StorageNotices& notices_;
  std::string conninfo_;
  std::optional<ServerRegister> server_;
  RecordStore* store_ = nullptr;
  std::vector<RowId> rows_;  // rows_[i] is the store's i-th record
  std::int64_t reached_ = 0;
  // The store and rows_ reflect the server at reached_, but for the
  // command's own change; false after a failure until a reload.
  bool in_step_ = false;
  bool drop_last_ = false;  // the command's record at the store's end, not yet as committed
  std::string copy_id_;
  std::uint64_t requests_ = 0;
};

}  // namespace avto
