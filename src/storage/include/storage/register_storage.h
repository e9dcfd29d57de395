#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "files/save_leftovers.h"
#include "records/record_store.h"
#include "storage/database_file.h"
#include "system/fatal_error.h"

namespace avto {

// What a storage has to say while a command runs, when no result of its own
// can carry it: the operator is told at once, and the program goes on.
class StorageNotices {
 public:
  // The changes are no longer kept as they are made (said once): why, in
  // Russian.
  virtual void changes_not_kept(const std::string& reason) = 0;
  // A register shared with other operators, kept elsewhere:
  // Another operator took the number the entry showed; the record got `number`.
  virtual void entered_under(std::int16_t number) = 0;
  // A correction or deletion refused: another operator changed or deleted
  // the record since it was chosen. Nothing was changed.
  virtual void changed_by_another() = 0;
  // The register could not be reached: why, in Russian; whether a change
  // was thereby not made, or only what others changed not taken in.
  virtual void register_unreachable(const std::string& reason, bool change_not_made) = 0;
  // The change could not be made for that reason; it is kept, and sent
  // when the register can be reached again.
  virtual void change_kept(const std::string& reason) = 0;
  // Changes kept for later have been made now.
  virtual void pending_sent(std::size_t count) = 0;

 protected:
  ~StorageNotices() = default;
};

// What the storage found at start, for the operator to decide on.
struct Opening {
  // Saves of ended runs that the storage completed from their full copies.
  std::vector<PutBackCopy> put_back;
  enum class Found {
    nothing,          // nothing left over: the changes are kept from start()
    unsaved_changes,  // an ended run's changes, not saved: restore() or start()
    second_copy,      // another running copy keeps this register's changes
  };
  Found found = Found::nothing;
  std::size_t changes = 0;         // unsaved_changes: how many
  std::time_t last_change = 0;     // unsaved_changes: when the last was made
  std::optional<long> other_copy;  // second_copy: its process, once it has said it
};

// What a restore made of the changes found at start.
struct Restored {
  std::size_t applied = 0;  // kept as this run's unsaved changes
  std::size_t offered = 0;
  long failed = 0;            // the changes whose record was not there
  bool base_changed = false;  // what they were made to changed since
  // Where the register is kept elsewhere: the applied changes are made
  // there, not unsaved; `waiting` more are kept until it can be reached.
  bool committed = false;
  std::size_t waiting = 0;
};

// The register as the start-up load found it.
struct StartLoad {
  bool found = false;  // else the register starts empty
  LoadReport report;
};

// A load of a file: the register replaced, or left as it was when the memory
// does not hold both, or when the storage could not replace it and has told
// the operator why.
struct FileLoad {
  bool loaded = false;
  bool told = false;
  LoadReport report;
};

// What the operator must be asked before a load or a save goes on.
enum class StorageQuestion {
  discard_unsaved_changes,  // a load would lose changes not yet saved
  overwrite_changed_file,   // the file changed on the disk since it was loaded or saved
  replace_shared_records,   // a load would replace the records of every operator
};

// Where the register is kept, as the start-up and the commands see it.
//
// The start: open(), then the operator's choice - start() or restore() - and
// load_at_start() unless restore() gave the register; a second copy calls
// neither and goes on without its changes kept. From then on the storage
// watches the store and keeps every change a command makes, and
// before_command() brings the store up to date before each command.
//
// Errors that end the program are FatalError; those a command reports and
// goes on after are results.
class RegisterStorage {
 public:
  virtual ~RegisterStorage() = default;

  // Takes over what the last run left: the storage is this run's from here
  // on, unless another copy holds it.
  virtual Opening open() = 0;
  // The changes are kept from now on, whatever was left is given up.
  virtual void start(RecordStore& store) = 0;
  // The register as the left changes make it; they stay unsaved.
  virtual Restored restore(RecordStore& store) = 0;
  // Throws FatalError for a file there that cannot be read or is malformed.
  virtual StartLoad load_at_start(RecordStore& store) = 0;

  // What others changed since the store was last brought up to date.
  virtual void before_command(RecordStore& store) = 0;
  // The store as the command's change left it where the register is kept,
  // with what others changed meanwhile, before the main menu shows again.
  virtual void after_command(RecordStore& store) = 0;

  virtual std::optional<StorageQuestion> question_before_load(
      const std::string& file_name) const = 0;
  virtual std::optional<StorageQuestion> question_before_save(
      const std::string& file_name) const = 0;
  // The register replaced by the records of the file, only once the whole
  // file has been read. Throws FatalError as load_at_start() does for the
  // file; where the register is kept elsewhere, a failure to replace it
  // there is told, and the program goes on.
  virtual FileLoad load_file(RecordStore& store, const std::string& file_name) = 0;
  // The register written to the file; the error when it could not be, the
  // register and the old file then as they were.
  virtual std::optional<FatalError> save_file(const RecordStore& store,
                                              const std::string& file_name) = 0;
};

}  // namespace avto
