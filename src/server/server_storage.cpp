/*
 * Keeps a local record store in step with a server register that several copies share. A local
 * change reaches the observer methods, which send it or queue it in pending_. after_command then
 * undoes it in the store and reads the server's change log, so a change that was made comes back
 * with the server's order and number. rows_ parallels the store, holding each record's key and
 * version at the same index, and reached_ is the last log entry applied. open comes first, then
 * start or restore; restore also loads the store, start does not.
 */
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
  // Unless silenced, the observer would take the records apply adds for local entries and send
  // them to the server again.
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
  // Two draws make the high and low 32 bits: 3 and 5 give 3 * 4294967296 + 5 = 12884901893.
  const std::uint64_t id = (std::uint64_t{device()} << 32) ^ device();
  return std::to_string(id);
}

bool out_of_reach(const ServerError& error) {
  return error.kind() == ServerError::Kind::unreachable;
}

}  // namespace

ServerStorage::ServerStorage(StorageNotices& notices, std::string conninfo)
    : notices_(notices), conninfo_(std::move(conninfo)), copy_id_(random_copy_id()) {}

// The ServerRegister constructor connects at once, so an unreachable server ends the opening.
// Changes found stay in left_ until start gives them up or restore takes them over.
Opening ServerStorage::open() {
  try {
    server_.emplace(conninfo_);
  } catch (const ServerError& error) {
    throw server_failure("connect", error);
  }
  pending_.emplace(pending_server_line(server_->place()), copy_id_);
  left_ = pending_->find_left();
  Opening found;
  if (left_.changes.empty()) return found;
  found.found = Opening::Found::unsaved_changes;
  found.changes = left_.changes.size();
  found.last_change = left_.last_change;
  return found;
}

void ServerStorage::start(RecordStore& store) {
  PendingChanges::give_up(left_);
  store_ = &store;
  store.watch(this);
}

// Sends before loading, so that the store read afterwards holds what was sent. A change the server
// refuses counts neither as applied nor as waiting.
Restored ServerStorage::restore(RecordStore& store) {
  store_ = &store;
  store.watch(this);
  Restored restored{.offered = left_.changes.size(), .committed = true};
  std::string reason;
  if (!pending_->take_over(left_, reason)) {
    notices_.changes_not_kept(reason);
    restored.failed = static_cast<long>(left_.changes.size());
  } else {
    const Sent sent = send_pending();
    restored.applied = sent.made;
    restored.waiting = pending_->changes().size();
  }
  load_at_start(store);
  return restored;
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
  if (!send_pending().all) {
    notices_.register_unreachable(last_reason_, false);
    return;
  }
  refresh(store);
}

void ServerStorage::after_command(RecordStore& store) {
  // Must precede the refresh, which appends and removes records: the last record and put_back_->at
  // would then mean other ones.
  undo_own_change(store);
  // The server was just out of reach: the next command tries it again.
  if (pending_->empty()) refresh(store);
}

// Has room for one change per command. Correcting index 1 of 5 leaves the replacement at index 4;
// if the correction was not made, dropping that and inserting the old record at 1 restores the
// five in order.
void ServerStorage::undo_own_change(RecordStore& store) {
  Unwatched quiet(store, this);
  if (drop_last_) store.remove_record_at(store.size() - 1);
  drop_last_ = false;
  if (!put_back_) return;
  store.insert_record_at(put_back_->at, put_back_->record);
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(put_back_->at), put_back_->row);
  put_back_.reset();
}

// On failure reached_ stays put, so the next refresh asks for the same changes again.
void ServerStorage::refresh(RecordStore& store) {
  try {
    const RegisterChanges changes = server_->changes_since(reached_);
    if (changes.replaced)
      reload(store);
    else
      apply(store, changes);
  } catch (const ServerError& error) {
    notices_.register_unreachable(error.reason(), false);
  }
}

void ServerStorage::reload(RecordStore& store) {
  RegisterSnapshot snapshot = server_->load();
  store = std::move(snapshot.records);
  rows_ = std::move(snapshot.rows);
  reached_ = snapshot.reached;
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
      // A record both added and removed since the last reading also gives a key not found here,
      // and nothing happens.
      if (rows_[i].key != change.removed_key) continue;
      store.remove_record_at(i);
      rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  reached_ = changes.reached;
}

// Gives the store's size when nothing matches, and take_out indexes rows_ with the result, so the
// record must still be in the store when the observer is told.
std::size_t ServerStorage::index_of(const RecordView& record) const {
  std::size_t i = 0;
  for (const RecordView& r : store_->all_records()) {
    if (r == record) break;
    ++i;
  }
  return i;
}

// Copy id 57 gives 57-1, then 57-2. The id stays with a waiting change, so the server recognises
// one it committed before the connection broke.
std::string ServerStorage::next_request() {
  return copy_id_ + "-" + std::to_string(++requests_);
}

// A conflict is reported but returns like a success: another copy changed or removed the row, and
// the next refresh brings that in.
void ServerStorage::send(const PendingChange& change) {
  using Kind = PendingChange::Kind;
  ChangeResult result = ChangeResult::made;
  switch (change.kind) {
    case Kind::enter: {
      const EntryResult entered = server_->enter(change.record, change.expected, change.request);
      if (entered.number != entered.expected && !entered.committed_before)
        notices_.entered_under(entered.number);
      return;
    }
    case Kind::correct:
      result = server_->correct(change.row, change.record, change.request).result;
      break;
    case Kind::remove:
      result = server_->remove(change.row, change.request);
      break;
  }
  if (result == ChangeResult::conflict) notices_.changed_by_another();
}

// True means the server answered without an error, even with a conflict; on false take_out has the
// record put back. A refused change is not queued.
bool ServerStorage::commit(const PendingChange& change) {
  // Behind changes still waiting, a change waits too: they go in order.
  if (pending_->empty()) {
    try {
      send(change);
      return true;
    } catch (const ServerError& error) {
      if (!out_of_reach(error)) {
        notices_.register_unreachable(error.reason(), true);
        return false;
      }
      last_reason_ = error.reason();
    }
  }
  std::string reason;
  if (pending_->add(change, reason))
    notices_.change_kept(last_reason_);
  else
    notices_.register_unreachable(last_reason_ + "; " + reason, true);
  return false;
}

// done counts refused changes too, made does not: with five waiting, the third refused and the
// connection lost at the fifth, made is 3 and confirmed gets 4.
ServerStorage::Sent ServerStorage::send_pending() {
  Sent sent;
  const std::vector<PendingChange>& changes = pending_->changes();
  if (changes.empty()) return sent;
  std::size_t done = 0;
  for (; done < changes.size(); ++done) {
    try {
      send(changes[done]);
      ++sent.made;
    } catch (const ServerError& error) {
      if (out_of_reach(error)) {
        last_reason_ = error.reason();
        sent.all = false;
        break;
      }
      // Refused for good (privileges, a record the server cannot store):
      // sending it again would not help.
      notices_.register_unreachable(error.reason(), true);
    }
  }
  pending_->confirmed(done);
  if (sent.made > 0) notices_.pending_sent(sent.made);
  return sent;
}

void ServerStorage::record_appended(const RecordView& record) {
  // Set whatever commit returns: a record that was entered comes back through refresh with its
  // row, and one that waits appears once it has been sent. Until then rows_ has no entry for it.
  drop_last_ = true;
  commit({.kind = PendingChange::Kind::enter,
          .request = next_request(),
          .expected = record.number,
          .row = {},
          .record = VehicleRecord(record)});
}

void ServerStorage::record_removed(const RecordView& record) {
  take_out(record, {.kind = PendingChange::Kind::remove,
                    .request = next_request(),
                    .expected = 0,
                    .row = {},
                    .record = {}});
}

void ServerStorage::record_replaced(const RecordView& old, const RecordView& replacement) {
  drop_last_ = true;
  take_out(old, {.kind = PendingChange::Kind::correct,
                 .request = next_request(),
                 .expected = 0,
                 .row = {},
                 .record = VehicleRecord(replacement)});
}

void ServerStorage::take_out(const RecordView& record, PendingChange change) {
  const std::size_t at = index_of(record);
  // The version last read lets the server detect that another copy has changed the row since.
  change.row = rows_[at];
  // Out of the rows as out of the store; both get it back when the change
  // is not made.
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
  if (!commit(change)) put_back_ = PutBack{at, VehicleRecord(record), change.row};
}

std::optional<StorageQuestion> ServerStorage::question_before_load(const std::string&) const {
  return StorageQuestion::replace_shared_records;
}

std::optional<StorageQuestion> ServerStorage::question_before_save(const std::string&) const {
  return std::nullopt;
}

FileLoad ServerStorage::load_file(RecordStore& store, const std::string& file_name) {
  // Read into a separate store first, so that running out of memory leaves the server's records
  // untouched.
  RecordStore read;
  LoadReport report;
  try {
    report = load_records(read, file_name);
  } catch (const std::bad_alloc&) {
    return {};
  }
  try {
    server_->replace_all(read);
  } catch (const ServerError& error) {
    notices_.register_unreachable(error.reason(), true);
    return {.loaded = false, .told = true, .report = {}};
  }
  // Replaced: a store not brought up to date now is at the next command.
  refresh(store);
  return {.loaded = true, .told = false, .report = report};
}

std::optional<FatalError> ServerStorage::save_file(const RecordStore&,
                                                   const std::string& file_name) {
  try {
    // Writes what the server holds now, not the store passed in, so waiting changes are absent.
    // load finishes before the saving starts, so a server failure leaves the file alone.
    save_records(server_->load().records, file_name);
    return std::nullopt;
  } catch (const ServerError& error) {
    return server_failure("save", error);
  } catch (const FatalError& error) {
    return error;
  }
}

}  // namespace avto
