#include "storage/file_storage.h"

#include <new>
#include <utility>

#include "files/file_identity.h"
#include "files/regular_file.h"
#include "storage/database_file.h"
#include "system/cp866.h"

namespace avto {

namespace {

const std::string default_name = default_database_name;

// A file read to its end, with what it passed over.
struct LoadedDatabase {
  RecordStore records;
  LoadReport report;
};

// The file's records in a store of their own, so that a register is
// replaced only by a file read to its end.
LoadedDatabase read_database(const std::string& file_name) {
  LoadedDatabase loaded;
  loaded.report = load_records(loaded.records, file_name);
  return loaded;
}

}  // namespace

FileStorage::FileStorage(StorageNotices& notices, const std::string& journal_path,
                         const std::string& lock_path)
    : journal_(notices, journal_path, lock_path) {}

Opening FileStorage::open() {
  Opening opening;
  // Before anything else, the journal included.
  opening.put_back = settle_leftovers_of_ended_saves();
  // Held, the lock keeps any other copy from the journal from here on.
  const bool ours = journal_.lock();
  left_ = read_journal(journal_.path());
  if (!ours) {
    opening.found = Opening::Found::second_copy;
    if (left_) opening.other_copy = left_->owner.pid;
    left_.reset();
    return opening;
  }
  if (left_) {
    std::vector<PutBackCopy> put_back = settle_completed_save(*left_);
    opening.put_back.insert(opening.put_back.end(), put_back.begin(), put_back.end());
  }
  if (left_ && !left_->changes.empty()) {
    opening.found = Opening::Found::unsaved_changes;
    opening.changes = left_->changes.size();
    opening.last_change = left_->last_change;
  }
  return opening;
}

void FileStorage::start(RecordStore& store) {
  left_.reset();
  journal_.start();
  store.watch(&journal_);
}

Restored FileStorage::restore(RecordStore& store) {
  const Replayed replayed = replay(store, *left_);
  journal_.start(replayed.base, replayed.applied);
  store.watch(&journal_);
  // The restored changes were made to the journal's base, as it is now.
  if (journal_.base()) known_.note(*journal_.base());
  const Restored restored{.applied = replayed.applied.size(),
                          .offered = left_->changes.size(),
                          .failed = replayed.failed,
                          .base_changed = replayed.base_changed};
  left_.reset();
  return restored;
}

StartLoad FileStorage::load_at_start(RecordStore& store) {
  StartLoad start;
  start.found = readable_file_exists(default_name);
  if (start.found) {
    LoadedDatabase loaded = read_database(default_name);
    store = std::move(loaded.records);
    start.report = loaded.report;
  }
  now_at(default_name);
  return start;
}

std::optional<StorageQuestion> FileStorage::question_before_load(const std::string&) const {
  if (!journal_.has_unsaved_changes()) return std::nullopt;
  return StorageQuestion::discard_unsaved_changes;
}

std::optional<StorageQuestion> FileStorage::question_before_save(
    const std::string& file_name) const {
  if (!known_.changed_on_disk(file_name)) return std::nullopt;
  return StorageQuestion::overwrite_changed_file;
}

FileLoad FileStorage::load_file(RecordStore& store, const std::string& file_name) {
  std::optional<LoadedDatabase> loaded;
  try {
    loaded = read_database(file_name);
  } catch (const std::bad_alloc&) {
    return {};
  }
  store = std::move(loaded->records);
  now_at(file_name);
  return {.loaded = true, .told = false, .report = loaded->report};
}

std::optional<FatalError> FileStorage::save_file(const RecordStore& store,
                                                 const std::string& file_name) {
  try {
    // Saved there, under any of its names, the register would be written
    // over by the journal's next line, and the journal's base would be the
    // journal.
    if (one_file(file_name, journal_.path()))
      throw FatalError(ErrorNumber::file_not_opened, "create", file_name, 0,
                       std::string("это журнал несохраненных изменений"_cp866));
    journal_.saving(store);
    save_records(store, file_name);
    now_at(file_name);
    return std::nullopt;
  } catch (const FatalError& error) {
    return error;
  }
}

void FileStorage::now_at(const std::string& file_name) {
  const FileIdentity file = FileIdentity::of(file_name);
  journal_.rebase(file);
  known_.note(file);
}

}  // namespace avto
