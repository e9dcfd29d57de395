#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_store.h"
#include "storage/waiting.h"
#include "system/fatal_error.h"

namespace avto {

// Something the operator is to be told and to acknowledge with a key: a
// title and lines in code page 866, made by the storage that has it to say.
struct Notice {
  std::string title;
  std::vector<std::string> lines;
  friend bool operator==(const Notice&, const Notice&) = default;
};
using Notices = std::vector<Notice>;

// What the storage found at start, for the operator to decide on.
struct Opening {
  // Said first, each on its own, before anything is decided.
  Notices reports;
  enum class Found {
    nothing,          // nothing left over: the changes are kept from start()
    unsaved_changes,  // an ended run's changes, not yet where the register is: restore() or start()
    another_copy,     // another running copy keeps this register's changes
  };
  Found found = Found::nothing;
  std::size_t changes = 0;         // unsaved_changes: how many
  std::time_t last_change = 0;     // unsaved_changes: when the last was made
  std::optional<long> other_copy;  // another_copy: its process, once it has said it
};

// What a restore made of the changes found at start.
struct Restored {
  std::size_t applied = 0;
  std::size_t offered = 0;
  // What the start says of it: the first line, then those that follow it.
  std::vector<std::string> report;
  Notices notices;  // said before the report
};

// The register as the start-up load found it.
struct StartLoad {
  bool found = false;  // else the register starts empty
  Notices notices;     // said after the load's own message
};

// A load of a file in place of the register.
struct LoadOutcome {
  enum class Result {
    loaded,         // the register is the file's
    out_of_memory,  // the memory does not hold both: the register is as it was
    not_replaced,   // the register is as it was, and the notices say why
  };
  Result result = Result::loaded;
  Notices notices;
};

// A save of the register to a file: the error when it could not be written,
// the register and the old file then as they were.
struct SaveOutcome {
  std::optional<FatalError> failed;
  Notices notices;
};

// What became of a change: an entry, a correction or a removal.
struct ChangeOutcome {
  enum class Result {
    done,                // made, and the store shows it
    changed_by_another,  // not made: another operator changed or removed the record meanwhile
    kept,                // not made yet, and not shown: it is made once the register can be reached
    refused,             // not made: the notices say why
  };
  Result result = Result::done;
  std::int16_t number = 0;  // an entry made: the number the record got
  Notices notices;
};

// A question the operator answers before a load or a save goes on: its
// title, and the answers "no" (where the bar starts, and what Esc says) and
// "yes".
struct StorageQuestion {
  std::string_view title;
  std::array<std::string_view, 2> answers;
};

// Where the register is kept, as the start-up and the commands see it. It
// keeps the store that it is made with, which the commands read and only it
// changes: every change is asked of it, and it answers with what became of
// the change, the store already showing it.
//
// The start: open(), then the operator's choice - start() or restore() - and
// load_at_start() unless restore() gave the register; a copy that finds
// another at work calls neither and goes on without its changes kept. Then
// refresh() before each command and after_command() after it.
//
// Errors that end the program are FatalError; those a command reports and
// goes on after are outcomes and notices.
class RegisterStorage {
 public:
  virtual ~RegisterStorage() = default;

  const RecordStore& records() const { return store_; }

  // Told of every wait outside the program from now on; none by default.
  void set_waiting(Waiting* waiting) { waiting_ = waiting; }

  // Takes over what the last run left: the storage is this run's from here
  // on, unless another copy holds it.
  virtual Opening open() = 0;
  // The changes are kept from now on, whatever was left is given up.
  [[nodiscard]] virtual Notices start() = 0;
  // The register as the left changes make it.
  virtual Restored restore() = 0;
  // Throws FatalError when the register cannot be read.
  virtual StartLoad load_at_start() = 0;

  // The store brought up to date before a command: what others changed.
  [[nodiscard]] virtual Notices refresh() = 0;
  // The same as a command opens, never waiting long for it: what the store
  // has is used when the server's answer is not there at once.
  [[nodiscard]] virtual Notices before_command() = 0;
  // Between the operator's keys at the main menu: the store kept current
  // in the background, without waiting for anything.
  virtual void keep_current() = 0;
  // The same once the command is over, before the main menu shows again.
  [[nodiscard]] virtual Notices after_command() = 0;

  // Why no change can be made here, said before a command that would make
  // one asks for anything; none when changes can be made.
  virtual std::optional<Notice> changes_refused() const = 0;

  // Where the register lives, for the main window's bottom line, with what
  // waits for it there; empty for a register that needs no words.
  virtual std::string where() const = 0;
  // What the operator should know as the program ends.
  virtual Notices before_ending() const = 0;
  // The record appended; its number is the record's own unless the
  // outcome says otherwise.
  virtual ChangeOutcome enter(const VehicleRecord& record) = 0;
  // The record taken out and `corrected` appended in its place at the end.
  virtual ChangeOutcome correct(RecordRef which, const VehicleRecord& corrected) = 0;
  virtual ChangeOutcome remove(RecordRef which) = 0;

  virtual std::optional<StorageQuestion> question_before_load(
      const std::string& file_name) const = 0;
  virtual std::optional<StorageQuestion> question_before_save(
      const std::string& file_name) const = 0;
  // The register replaced by the records of the file, only once the whole
  // file has been read. Throws FatalError as load_at_start() does for the
  // file.
  virtual LoadOutcome load_file(const std::string& file_name) = 0;
  // The register written to the file.
  virtual SaveOutcome save_file(const std::string& file_name) = 0;

 protected:
  explicit RegisterStorage(RecordStore& store) : store_(store) {}
  RecordStore& store_;
  Waiting* waiting_ = nullptr;
};

}  // namespace avto
