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
// journal left behind. Every completed load and save starts the journal
// afresh with the file as its base; a save never writes the journal's file,
// under any name.
class FileStorage : public RegisterStorage {
 public:
  explicit FileStorage(StorageNotices& notices, const std::string& journal_path = journal_name,
                       const std::string& lock_path = journal_lock_name);

  Opening open() override;
  void start(RecordStore& store) override;
  Restored restore(RecordStore& store) override;
  StartLoad load_at_start(RecordStore& store) override;
  // One run alone changes its register.
  void before_command(RecordStore&) override {}
  void after_command(RecordStore&) override {}
  std::optional<StorageQuestion> question_before_load(const std::string& file_name) const override;
  std::optional<StorageQuestion> question_before_save(const std::string& file_name) const override;
  FileLoad load_file(RecordStore& store, const std::string& file_name) override;
  std::optional<FatalError> save_file(const RecordStore& store,
                                      const std::string& file_name) override;

  Journal& journal() { return journal_; }
  const Journal& journal() const { return journal_; }

 private:
  // `file_name` has just been loaded or saved: the journal starts afresh.
  void now_at(const std::string& file_name);

  Journal journal_;
  KnownFiles known_;
  std::optional<JournalContents> left_;  // the journal open() found, while offered
};

}  // namespace avto
