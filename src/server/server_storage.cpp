#include "server/server_storage.h"

#include <new>
#include <random>
#include <utility>

#include "storage/database_file.h"
#include "system/cp866.h"
#include "system/fatal_error.h"

namespace avto {

namespace {

FatalError server_failure(const char* operation, const ServerError& error) {
  return FatalError(ErrorNumber::server_unavailable, operation, {}, 0, error.reason());
}

// Tells a store's observer nothing while the store follows the server.
class Unwatched {
 public:
  Unwatched(RecordStore& store, StoreObserver* observer) : store_(store), observer_(observer) {
    store_.watch(nullptr);
  }
  ~Unwatched() { store_.watch(observer_); }
  Unwatched(const Unwatched&) = delete;
  Unwatched& operator=(const Unwatched&) = delete;

 private:
  RecordStore& store_;
  StoreObserver* observer_;
};

// Unique among the copies that ever use one server, without asking it.
std::string random_copy_id() {
  std::random_device device;
  const std::uint64_t id = (std::uint64_t{device()} << 32) ^ device();
  return std::to_string(id);
}

}  // namespace

ServerStorage::ServerStorage(StorageNotices& notices, std::string conninfo)
    : notices_(notices), conninfo_(std::move(conninfo)), copy_id_(random_copy_id()) {}

Opening ServerStorage::open() {
  try {
    server_.emplace(conninfo_);
  } catch (const ServerError& error) {
    throw server_failure("connect", error);
  }
  return {};
}

void ServerStorage::start(RecordStore& store) {
  store_ = &store;
  store.watch(this);
}

Restored ServerStorage::restore(RecordStore&) {
  return {};
}

StartLoad ServerStorage::load_at_start(RecordStore& store) {
  try {
    reload(store);
  } catch (const ServerError& error) {
    throw server_failure("load", error);
  }
  return {.found = true, .report = {}};
}

void ServerStorage::before_command(RecordStore& store) {
  refresh(store);
}

void ServerStorage::after_command(RecordStore& store) {
  if (drop_last_) {
    Unwatched quiet(store, this);
    store.remove_record_at(store.size() - 1);
    drop_last_ = false;
  }
  refresh(store);
}

void ServerStorage::refresh(RecordStore& store) {
  try {
    if (!in_step_) {
      reload(store);
      return;
    }
    const RegisterChanges changes = server_->changes_since(reached_);
    if (changes.replaced)
      reload(store);
    else
      apply(store, changes);
  } catch (const ServerError& error) {
    unreachable(error, false);
  }
}

void ServerStorage::reload(RecordStore& store) {
  RegisterSnapshot snapshot = server_->load();
  store = std::move(snapshot.records);
  rows_ = std::move(snapshot.rows);
  reached_ = snapshot.reached;
  in_step_ = true;
}

void ServerStorage::apply(RecordStore& store, const RegisterChanges& changes) {
  Unwatched quiet(store, this);
  for (const RegisterChanges::Change& change : changes.changes) {
    if (change.added) {
      store.append_record(change.added->record);
      rows_.push_back(change.added->row);
      continue;
    }
    // This copy's own removal, or one refused, has taken the record out already.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].key != change.removed_key) continue;
      store.remove_record_at(i);
      rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  reached_ = changes.reached;
}

std::size_t ServerStorage::index_of(const RecordView& record) const {
  std::size_t i = 0;
  for (const RecordView& r : store_->all_records()) {
    if (r == record) break;
    ++i;
  }
  return i;
}

std::string ServerStorage::next_request() {
  return copy_id_ + "-" + std::to_string(++requests_);
}

bool ServerStorage::ready_for_change() {
  if (in_step_) return true;
  // Until a reload the rows may name records other than the store's.
  notices_.register_unreachable(std::string("база не обновлена после сбоя связи"_cp866), true);
  return false;
}

void ServerStorage::unreachable(const ServerError& error, bool change_not_made) {
  // What the store holds can no longer be matched with the rows.
  if (change_not_made) in_step_ = false;
  notices_.register_unreachable(error.reason(), change_not_made);
}

void ServerStorage::record_appended(const RecordView& record) {
  drop_last_ = true;
  if (!ready_for_change()) return;
  try {
    const EntryResult entered =
        server_->enter(VehicleRecord(record), record.number, next_request());
    if (entered.number != entered.expected) notices_.entered_under(entered.number);
  } catch (const ServerError& error) {
    unreachable(error, true);
  }
}

void ServerStorage::record_removed(const RecordView& record) {
  const std::size_t at = index_of(record);
  if (!ready_for_change()) return;
  const RowId row = rows_[at];
  // Made or refused, the record is gone from the server's register by now.
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
  try {
    if (server_->remove(row, next_request()) == ChangeResult::conflict)
      notices_.changed_by_another();
  } catch (const ServerError& error) {
    unreachable(error, true);
  }
}

void ServerStorage::record_replaced(const RecordView& old, const RecordView& replacement) {
  const std::size_t at = index_of(old);
  drop_last_ = true;
  if (!ready_for_change()) return;
  const RowId row = rows_[at];
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
  try {
    if (server_->correct(row, VehicleRecord(replacement), next_request()).result ==
        ChangeResult::conflict)
      notices_.changed_by_another();
  } catch (const ServerError& error) {
    unreachable(error, true);
  }
}

std::optional<StorageQuestion> ServerStorage::question_before_load(const std::string&) const {
  return StorageQuestion::replace_shared_records;
}

std::optional<StorageQuestion> ServerStorage::question_before_save(const std::string&) const {
  return std::nullopt;
}

FileLoad ServerStorage::load_file(RecordStore& store, const std::string& file_name) {
  RecordStore read;
  LoadReport report;
  try {
    report = load_records(read, file_name);
  } catch (const std::bad_alloc&) {
    return {};
  }
  try {
    server_->replace_all(read);
    reload(store);
  } catch (const ServerError& error) {
    // The register on the server as it was, or replaced whole: the
    // operator learns which at the next start.
    throw server_failure("load", error);
  }
  return {.loaded = true, .report = report};
}

std::optional<FatalError> ServerStorage::save_file(const RecordStore&,
                                                   const std::string& file_name) {
  try {
    save_records(server_->load().records, file_name);
    return std::nullopt;
  } catch (const ServerError& error) {
    return server_failure("save", error);
  } catch (const FatalError& error) {
    return error;
  }
}

}  // namespace avto
