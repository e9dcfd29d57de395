#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/process.h"
#include "records/record_store.h"

namespace avto {

// The journal of unsaved changes, beside the database in the directory the
// program was started in. Its first line names the owner and the base (the
// database file last loaded or saved); every completed change then adds a
// line in the database file's record syntax, on the disk before the
// command goes on: "+avto(...)" for a record appended, "-avto(...)" for the
// first record equal to it removed. A load or save starts it afresh.
inline constexpr const char* journal_name = ".avto.journal";

struct JournalChange {
  bool appended = true;  // else removed
  VehicleRecord record;
  friend bool operator==(const JournalChange&, const JournalChange&) = default;
};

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

// Keeps the journal of this run: told of every change of the store it
// watches, and of every load and save. Until start() it writes nothing but
// still knows the base, so that a save can tell whether the file changed on
// the disk meanwhile. A journal that cannot be written is said once in a
// message window; the program goes on without it.
class Journal : public StoreObserver {
 public:
  explicit Journal(Console& console, std::string path = journal_name);
  // The journal's file goes when nothing is unsaved; otherwise it stays for
  // the next start to offer.
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Takes over the journal's file (replacing one left behind) with the base
  // and the changes given, which are unsaved.
  void start(std::optional<FileIdentity> base = std::nullopt,
             const std::vector<JournalChange>& unsaved = {});

  // A save of `store` begins: a crash between its end and rebase() leaves a
  // journal that the next start recognises as saved by this mark.
  void saving(const RecordStore& store);

  // A load or save has completed: `base` is the file, and nothing is unsaved.
  void rebase(FileIdentity base);

  // What was last loaded or saved; none before the first of them.
  const std::optional<FileIdentity>& base() const { return base_; }
  bool has_unsaved_changes() const { return unsaved_ > 0; }
  const std::string& path() const { return path_; }

  void record_appended(const RecordView& record) override;
  void record_removed(const RecordView& record) override;

 private:
  void add(char mark, const RecordView& record);
  void append(const std::string& line);
  bool write_whole(const std::vector<JournalChange>& changes);
  void fail(const std::string& reason);
  void track_signal_exit() const;

  Console& console_;
  std::string path_;
  ProcessIdentity owner_;
  std::optional<FileIdentity> base_;
  long unsaved_ = 0;
  bool started_ = false;  // the journal's file is this run's
  bool writing_ = false;  // started, and no write has failed
};

}  // namespace avto
