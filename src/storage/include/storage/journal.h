#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "files/file_identity.h"
#include "files/file_lock.h"
#include "files/save_leftovers.h"
#include "records/record_store.h"
#include "system/process.h"

namespace avto {

// The journal of unsaved changes, beside the database in the directory the
// program was started in. Its first line names the owner and the base (the
// database file last loaded or saved); every completed change then adds one
// line in the database file's record syntax, written and flushed to the
// disk at once before the command goes on, so that a crash leaves all of
// the change or none of it: "+avto(...)" for a record appended, "-avto(...)"
// for the first record equal to it removed, "*avto(...)>avto(...)" for a
// correction (the first record equal to the left one removed, the right one
// appended). A load or save starts it afresh. Every line ends in CR LF. It
// holds the operator's records, so only its owner may read it (mode 0600).
inline constexpr const char* journal_name = ".avto.journal";

// Held by the run whose journal it is, beside the journal, which is
// replaced by rename on every load and save.
inline constexpr const char* journal_lock_name = ".avto.journal.lock";

struct JournalChange {
  enum class Kind { appended, removed, corrected };
  Kind kind = Kind::appended;
  VehicleRecord record;       // appended or removed; for a correction, the record it replaced
  VehicleRecord corrected{};  // a correction's new record
  friend bool operator==(const JournalChange&, const JournalChange&) = default;
};

// Makes the change in `store`; false, and nothing changed, when the record
// it removes or corrects is not there.
bool apply(RecordStore& store, const JournalChange& change);

// A save that was begun: the register it wrote, by its size and
// fingerprint, after the first `changes` changes of the journal.
struct SaveMark {
  std::size_t changes = 0;
  std::size_t records = 0;
  std::uint64_t fingerprint = 0;
};

// What a journal on the disk holds.
struct JournalContents {
  ProcessIdentity owner;
  std::optional<FileIdentity> base;
  std::vector<JournalChange> changes;
  std::optional<SaveMark> last_save;  // begun and not seen to complete
  std::time_t last_change = 0;        // when the file was last written
};

// The journal at `path`; none when there is none or its first line cannot
// be read. A last line cut short by a crash is left out.
std::optional<JournalContents> read_journal(const std::string& path);

// A save that was begun, and whose file is in place holding exactly what
// it wrote (the program ended after the file was replaced, or copied over
// in place, before the journal was told): the changes before it are saved,
// and its file is the base. A copy in place cut short is first put back
// from its complete copy, wherever the base is; the copies put back.
std::vector<PutBackCopy> settle_completed_save(JournalContents& journal);

// The register as the journal left it: its base as it is now, then the
// changes replayed. The changes that could not be made are counted.
struct Replayed {
  std::optional<FileIdentity> base;
  std::vector<JournalChange> applied;
  long failed = 0;
  bool base_changed = false;
};
Replayed replay(RecordStore& store, const JournalContents& journal);

// Keeps the journal of this run: told of every change before the store
// shows it, and of every load and save. Until start() it writes nothing but
// still knows the base, so that a save can tell whether the file changed on
// the disk meanwhile. A journal that cannot be written stops: the call that
// found it so returns why, once, and the program goes on without it. While
// it holds nothing unsaved, a signal that ends the program takes its file
// along.
class Journal final {
 public:
  // Why the journal stopped being written, from the call that stopped it.
  using Stopped = std::optional<std::string>;

  explicit Journal(const std::string& path = journal_name,
                   const std::string& lock_path = journal_lock_name);
  // The journal's file goes when nothing is unsaved; otherwise it stays for
  // the next start to offer.
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Takes the journal's lock for the rest of the run; false when another
  // running copy holds it. A lock that cannot be had at all (its file
  // cannot be made) is no other copy's either.
  bool lock();

  // Takes over the journal's file (replacing one left behind) with the base
  // and the changes given, which are unsaved.
  [[nodiscard]] Stopped start(std::optional<FileIdentity> base = std::nullopt,
                              const std::vector<JournalChange>& unsaved = {});

  // One change, on the disk when this returns, unsaved until the next load
  // or save.
  [[nodiscard]] Stopped add(const JournalChange& change);

  // A save of `store` begins: a crash between its end and rebase() leaves a
  // journal that the next start recognises as saved by this mark.
  [[nodiscard]] Stopped saving(const RecordStore& store);

  // A load or save has completed: `base` is the file, and nothing is unsaved.
  [[nodiscard]] Stopped rebase(FileIdentity base);

  // What was last loaded or saved; none before the first of them.
  const std::optional<FileIdentity>& base() const { return base_; }
  bool has_unsaved_changes() const { return unsaved_ > 0; }
  const std::string& path() const { return path_; }

 private:
  Stopped append(const std::string& line);
  Stopped write_whole(const std::vector<JournalChange>& changes);
  Stopped fail(const std::string& reason);
  void track_signal_exit() const;

  std::string path_;
  std::string lock_path_;
  std::optional<FileLock> lock_;  // taken by lock(), held until the end
  ProcessIdentity owner_;
  std::optional<FileIdentity> base_;
  long unsaved_ = 0;
  bool started_ = false;  // the journal's file is this run's
  bool writing_ = false;  // started, and no write has failed
};

}  // namespace avto
