/*
 * Carries a register between a database file, the store in memory and the journal of changes not
 * yet saved. open() must come first: it finds what an earlier run left, and then either restore()
 * replays that or start() drops it. A change passes through journaled(), which writes it to the
 * journal before the store shows it. Loads and completed saves end in now_at(), which makes the
 * file the journal's new base. A journal that stops being written fails no command; the reason
 * travels back among the notices.
 */
#include "storage/file_storage.h"

#include <new>
#include <utility>

#include "files/file_identity.h"
#include "files/regular_file.h"
#include "storage/database_file.h"
#include "storage/storage_notices.h"
#include "system/cp866.h"
#include "system/file_names.h"
#include "system/joined.h"
#include "system/language.h"

namespace avto {

namespace {

const std::string default_name = default_database_name;

constexpr StorageQuestion discard_unsaved_changes{
    " Несохраненные изменения пропадут "_cp866,
    {"  Нет, не загружать  "_cp866, "  Да, загрузить без них  "_cp866}};

constexpr StorageQuestion overwrite_changed_file{
    " Файл изменен на диске после загрузки "_cp866,
    {"  Нет, не записывать  "_cp866, "  Да, записать поверх  "_cp866}};

// The reason save_file() attaches to its error when the chosen name leads to the journal.
constexpr Phrase journal_itself{"это журнал несохраненных изменений"_cp866,
                                gettext_noop("it is the journal of unsaved changes")};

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

Notice put_back_report(const PutBackCopy& put_back) {
  return {
      {},
      {joined({"Запись файла "_cp866, shown_name(put_back.target), " была прервана."_cp866}),
       joined({"Файл восстановлен из его полной копии "_cp866, shown_name(put_back.copy), "."})}};
}

// An empty Stopped gives an empty list, so callers can merge the result without testing it.
Notices stopped_journal(const Journal::Stopped& stopped) {
  if (!stopped) return {};
  return {changes_not_kept(*stopped)};
}

}  // namespace

FileStorage::FileStorage(RecordStore& store, const std::string& journal_path,
                         const std::string& lock_path)
    : RegisterStorage(store), journal_(journal_path, lock_path) {}

// When another copy holds the lock, the journal is still read, but only for its owner's process
// number; left_ is then emptied so that the other run's changes are not offered here.
Opening FileStorage::open() {
  Opening opening;
  std::vector<PutBackCopy> put_back = settle_leftovers_of_ended_saves();
  // Held, the lock keeps any other copy from the journal from here on.
  const bool ours = journal_.lock();
  left_ = read_journal(journal_.path());
  if (!ours) {
    opening.found = Opening::Found::another_copy;
    if (left_) opening.other_copy = left_->owner.pid;
    left_.reset();
  } else if (left_) {
    // This may take changes out of left_, so it has to run before the test for emptiness below. If
    // 5 changes were journaled and a completed save covered all 5, nothing is left to offer.
    const std::vector<PutBackCopy> completed = settle_completed_save(*left_);
    put_back.insert(put_back.end(), completed.begin(), completed.end());
    if (!left_->changes.empty()) {
      opening.found = Opening::Found::unsaved_changes;
      opening.changes = left_->changes.size();
      opening.last_change = left_->last_change;
    }
  }
  for (const PutBackCopy& copy : put_back) opening.reports.push_back(put_back_report(copy));
  return opening;
}

Notices FileStorage::start() {
  left_.reset();
  return stopped_journal(journal_.start());
}

// Needs the journal that open() kept in left_, which is dereferenced unchecked. The new journal
// gets only the changes that could be made: with 4 of 5 applied, the report counts 4 of 5 and the
// fifth is not carried over.
Restored FileStorage::restore() {
  const Replayed replayed = replay(store_, *left_);
  Restored restored{
      .applied = replayed.applied.size(),
      .offered = left_->changes.size(),
      .report = restore_report(
          replayed.applied.size(), left_->changes.size(), "; они не записаны в базу."_cp866,
          replayed.base_changed ? std::vector<std::string>{std::string(
                                      "Файл базы изменился после прошлой работы."_cp866)}
                                : std::vector<std::string>{},
          static_cast<std::size_t>(replayed.failed)),
      .notices = stopped_journal(journal_.start(replayed.base, replayed.applied))};
  // The restored changes were made to the journal's base, as it is now.
  if (journal_.base()) known_.note(*journal_.base());
  // Dropped last, because the replay and the counts above read from it.
  left_.reset();
  return restored;
}

StartLoad FileStorage::load_at_start() {
  StartLoad start;
  start.found = readable_file_exists(default_name);
  if (start.found) {
    LoadedDatabase loaded = read_database(default_name);
    store_ = std::move(loaded.records);
    start.notices = ignored_text(loaded.report);
  }
  // Called even when the file was not found, so that the journal has the default file as its base
  // from the start. Its notices go ahead of those about ignored text.
  Notices stopped = now_at(default_name);
  start.notices.insert(start.notices.begin(), stopped.begin(), stopped.end());
  return start;
}

// The order matters: the record is checked first, so that one the store cannot hold does not reach
// the journal, and the store changes last. A journal that stops only adds a notice; the change is
// still made. For a correction, the number returned is the old record's.
ChangeOutcome FileStorage::journaled(const JournalChange& change) {
  RecordStore::check_fits(
      view_of(change.kind == JournalChange::Kind::corrected ? change.corrected : change.record));
  ChangeOutcome outcome{.result = ChangeOutcome::Result::done,
                        .number = change.record.number,
                        .notices = stopped_journal(journal_.add(change))};
  apply(store_, change);
  return outcome;
}

ChangeOutcome FileStorage::enter(const VehicleRecord& record) {
  return journaled({.kind = JournalChange::Kind::appended, .record = record, .corrected = {}});
}

// A reference that no longer names a record is refused before anything is journaled. The change
// holds the old record's full contents, since the journal identifies a record by its value and not
// by its place in the store.
ChangeOutcome FileStorage::correct(RecordRef which, const VehicleRecord& corrected) {
  const std::optional<RecordView> old = store_.record(which);
  if (!old) return {.result = ChangeOutcome::Result::refused, .number = 0, .notices = {}};
  return journaled({.kind = JournalChange::Kind::corrected,
                    .record = VehicleRecord(*old),
                    .corrected = corrected});
}

ChangeOutcome FileStorage::remove(RecordRef which) {
  const std::optional<RecordView> old = store_.record(which);
  if (!old) return {.result = ChangeOutcome::Result::refused, .number = 0, .notices = {}};
  return journaled(
      {.kind = JournalChange::Kind::removed, .record = VehicleRecord(*old), .corrected = {}});
}

std::optional<StorageQuestion> FileStorage::question_before_load(const std::string&) const {
  if (!journal_.has_unsaved_changes()) return std::nullopt;
  return discard_unsaved_changes;
}

std::optional<StorageQuestion> FileStorage::question_before_save(
    const std::string& file_name) const {
  if (!known_.changed_on_disk(file_name)) return std::nullopt;
  return overwrite_changed_file;
}

// The store is replaced only after the whole file has been read, so a failed load leaves the
// register and its journal as they were. Running out of memory becomes a result, while a
// FatalError from reading passes to the caller.
LoadOutcome FileStorage::load_file(const std::string& file_name) {
  std::optional<LoadedDatabase> loaded;
  try {
    loaded = read_database(file_name);
  } catch (const std::bad_alloc&) {
    return {.result = LoadOutcome::Result::out_of_memory, .notices = {}};
  }
  store_ = std::move(loaded->records);
  LoadOutcome outcome{.result = LoadOutcome::Result::loaded, .notices = now_at(file_name)};
  const Notices ignored = ignored_text(loaded->report);
  outcome.notices.insert(outcome.notices.end(), ignored.begin(), ignored.end());
  return outcome;
}

SaveOutcome FileStorage::save_file(const std::string& file_name) {
  SaveOutcome outcome;
  try {
    // Saved there, under any of its names, the register would be written
    // over by the journal's next line, and the journal's base would be the
    // journal.
    if (one_file(file_name, journal_.path()))
      throw FatalError(ErrorNumber::file_not_opened, "create", file_name, 0, journal_itself);
    // The mark must be in the journal before the file is written: if the program ends between
    // save_records() and now_at(), the next open() can tell that these changes were saved.
    outcome.notices = stopped_journal(journal_.saving(store_));
    save_records(store_, file_name);
    const Notices stopped = now_at(file_name);
    outcome.notices.insert(outcome.notices.end(), stopped.begin(), stopped.end());
  } catch (const FatalError& error) {
    // now_at() was not reached, so the journal keeps its former base and the changes still count
    // as unsaved.
    outcome.failed = error;
  }
  return outcome;
}

Notices FileStorage::now_at(const std::string& file_name) {
  // Read once and given to both, so that the check before a save and the journal's base rest on
  // the same state of the file.
  const FileIdentity file = FileIdentity::of(file_name);
  known_.note(file);
  return stopped_journal(journal_.rebase(file));
}

}  // namespace avto
