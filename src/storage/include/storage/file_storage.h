#pragma once

#include <optional>
#include <string>

#include "storage/journal.h"
#include "storage/known_files.h"
#include "storage/register_storage.h"

namespace avto {

// The register in a database file (avto.dat unless the operator names
// another), with the journal of its unsaved changes in the directory the
// program was started in. It knows the files this run has loaded or saved,
// so that a save can tell whether another program changed one meanwhile.
//
// At start it settles the saves that ended runs left unfinished, takes the
// journal's lock (held: another copy works here) and offers the changes of a
// journal left behind. Every change is written to the journal before the
// store shows it; every completed load and save starts the journal afresh
// with the file as its base; a save never writes the journal's file, under
// any name.
class FileStorage final : public RegisterStorage {
 public:
  explicit FileStorage(RecordStore& store, const std::string& journal_path = journal_name,
                       const std::string& lock_path = journal_lock_name);

  Opening open() override;
  Notices start() override;
  Restored restore() override;
  StartLoad load_at_start() override;
  // One run alone changes its register.
  Notices refresh() override { return {}; }
  Notices after_command() override { return {}; }
  Notices before_command() override { return {}; }
  void keep_current() override {}
  // A file that cannot be written is told when it is saved.
  std::string where() const override { return {}; }
  Notices before_ending() const override { return {}; }
  std::optional<Notice> changes_refused() const override { return std::nullopt; }
  ChangeOutcome enter(const VehicleRecord& record) override;
  ChangeOutcome correct(RecordRef which, const VehicleRecord& corrected) override;
  ChangeOutcome remove(RecordRef which) override;
  std::optional<StorageQuestion> question_before_load(const std::string& file_name) const override;
  std::optional<StorageQuestion> question_before_save(const std::string& file_name) const override;
  LoadOutcome load_file(const std::string& file_name) override;
  SaveOutcome save_file(const std::string& file_name) override;

  const Journal& journal() const { return journal_; }

 private:
  // `file_name` has just been loaded or saved: the journal starts afresh.
  Notices now_at(const std::string& file_name);
  // The change written to the journal, then made in the store.
  ChangeOutcome journaled(const JournalChange& change);

  Journal journal_;
  KnownFiles known_;
  std::optional<JournalContents> left_;  // the journal open() found, while offered
};

}  // namespace avto
