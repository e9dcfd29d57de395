/*
 * Writes the changes not yet saved to a text log, one line each, and reads it back so that a later
 * run can make them again. A run calls start(), which writes the log whole, then add() for each
 * change, and saving() before and rebase() after a save. After a crash the path is read_journal(),
 * settle_completed_save(), then replay(); settling comes first, or changes that a finished save
 * already holds would be made twice. The first failed write stops further writing until start() is
 * called again, but the count of unsaved changes goes on, because it decides whether the file is
 * removed at the end.
 */
#include "storage/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>
#include <type_traits>

#include "files/append_file.h"
#include "files/save_leftovers.h"
#include "files/text_file_reader.h"
#include "files/text_file_writer.h"
#include "records/fingerprint.h"
#include "records/record_syntax.h"
#include "records/text_cursor.h"
#include "storage/database_file.h"
#include "system/failure_reason.h"
#include "system/fatal_error.h"
#include "system/signal_exit.h"

namespace avto {

namespace {

constexpr std::string_view header_word = "journal(";

// The journal's file, which a signal removes while nothing is unsaved.
SignalExitFile at_signal_exit;

// --- the first line: journal(pid,"host","user",start[,"base",size,mtime,inode]) ---

std::string header_line(const ProcessIdentity& owner, const std::optional<FileIdentity>& base) {
  std::string line(header_word);
  const auto field = [&line](const auto& value) {
    // A line longer than the opening word already has a field, so the first field gets no comma
    // before it.
    if (line.size() > header_word.size()) line += ',';
    if constexpr (std::is_arithmetic_v<std::decay_t<decltype(value)>>)
      line += std::to_string(value);
    else
      append_quoted(line, value);
  };
  field(owner.pid);
  field(owner.host);
  field(owner.user);
  field(owner.start_time);
  // A base that does not exist is left out and reads back as no base at all, so replay() then
  // makes the changes on the store it is given.
  if (base && base->exists) {
    field(base->path);
    field(base->size);
    field(base->mtime_ns);
    field(base->inode);
  }
  return line + ")";
}

// Reads the first line left to right; none when the line ends early or
// holds something else.
std::optional<JournalContents> read_header(std::string_view line) {
  TextCursor at(line);
  JournalContents contents;
  ProcessIdentity& owner = contents.owner;
  if (!at.take(header_word) || !at.number(owner.pid) || !at.take(',') || !at.quoted(owner.host) ||
      !at.take(',') || !at.quoted(owner.user) || !at.take(',') || !at.number(owner.start_time))
    return std::nullopt;
  if (at.take(')')) return contents;
  FileIdentity base;
  // Not a field of the line: a base is written only when it exists.
  base.exists = true;
  if (!at.take(',') || !at.quoted(base.path) || !at.take(',') || !at.number(base.size) ||
      !at.take(',') || !at.number(base.mtime_ns) || !at.take(',') || !at.number(base.inode) ||
      !at.take(')'))
    return std::nullopt;
  contents.base = std::move(base);
  return contents;
}

// The record at the start of `text` and the rest of the text after it; none
// when the text does not start with a record as the journal writes it.
std::optional<std::pair<VehicleRecord, std::string_view>> leading_record(std::string_view text) {
  VehicleRecord record;
  if (parse_record_line(text, record)) return std::nullopt;
  // Writing the record out again gives its length in `text`, and also refuses a record that parses
  // but is spelled otherwise than record_line() spells it.
  const std::string written = record_line(record);
  if (!text.starts_with(written)) return std::nullopt;
  return std::pair{std::move(record), text.substr(written.size())};
}

constexpr char appended_mark = '+', removed_mark = '-', corrected_mark = '*', corrected_to = '>';

// With A and B as records, "*A>B" gives A with ">B" left over, then B with nothing left, so a
// correction of A to B. Text left after the last record makes the whole line unreadable, as does
// an appended or removed record followed by anything.
std::optional<JournalChange> change_of(std::string_view line) {
  using Kind = JournalChange::Kind;
  if (line.empty()) return std::nullopt;
  const char mark = line.front();
  const std::optional first = leading_record(line.substr(1));
  if (!first) return std::nullopt;
  const auto& [record, rest] = *first;
  if ((mark == appended_mark || mark == removed_mark) && rest.empty())
    return JournalChange{mark == appended_mark ? Kind::appended : Kind::removed, record, {}};
  if (mark != corrected_mark || !rest.starts_with(corrected_to)) return std::nullopt;
  const std::optional second = leading_record(rest.substr(1));
  if (!second || !second->second.empty()) return std::nullopt;
  return JournalChange{Kind::corrected, record, second->first};
}

// A change's line, without its line end.
std::string change_line(const JournalChange& c) {
  using Kind = JournalChange::Kind;
  switch (c.kind) {
    case Kind::appended:
      return appended_mark + record_line(c.record);
    case Kind::removed:
      return removed_mark + record_line(c.record);
    case Kind::corrected:
      break;
  }
  return corrected_mark + record_line(c.record) + corrected_to + record_line(c.corrected);
}

// Appended lines end as the text file writer ends the lines it writes.
constexpr std::string_view appended_line_end = "\r\n";

// =save(records,fingerprint)
constexpr std::string_view save_word = "=save(";

// 12 records with the fingerprint 345 give "=save(12,345)".
std::string save_line(std::size_t records, std::uint64_t fingerprint) {
  return std::string(save_word) + std::to_string(records) + "," + std::to_string(fingerprint) + ")";
}

// `changes` is how many change lines were read before this one; the line itself does not hold it.
// From "=save(12,345)" the word and the bracket are cut off, and "12,345" is split at its comma.
std::optional<SaveMark> save_mark_of(std::string_view line, std::size_t changes) {
  if (!line.starts_with(save_word) || !line.ends_with(')')) return std::nullopt;
  line.remove_prefix(save_word.size());
  line.remove_suffix(1);
  const std::size_t comma = line.find(',');
  SaveMark mark{.changes = changes, .records = 0, .fingerprint = 0};
  const auto number = [](std::string_view text, auto& out) {
    return std::from_chars(text.data(), text.data() + text.size(), out).ptr ==
           text.data() + text.size();
  };
  if (comma == std::string_view::npos || !number(line.substr(0, comma), mark.records) ||
      !number(line.substr(comma + 1), mark.fingerprint))
    return std::nullopt;
  return mark;
}

}  // namespace

std::optional<JournalContents> read_journal(const std::string& path) {
  struct stat st;
  // Checked before opening, so that a directory or a pipe under this name counts as no journal.
  // The same call gives the time of the last change.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  try {
    TextFileReader file(path);
    const std::optional<std::string_view> first = file.next_line();
    if (!first) return std::nullopt;
    std::optional<JournalContents> contents = read_header(*first);
    if (!contents) return std::nullopt;
    contents->last_change = st.st_mtim.tv_sec;
    // A line that does not read is the last one, cut short by a crash.
    while (const std::optional<std::string_view> line = file.next_line()) {
      if (std::optional<JournalChange> change = change_of(*line)) {
        contents->changes.push_back(std::move(*change));
      } else if (std::optional<SaveMark> mark = save_mark_of(*line, contents->changes.size())) {
        // A later mark replaces an earlier one. With three changes, a mark and one more change,
        // the mark says 3 while the list ends with 4.
        contents->last_save = mark;
      } else {
        break;
      }
    }
    return contents;
  } catch (const FatalError&) {
    // An error part way through the file also gives none, not the changes read so far.
    return std::nullopt;
  }
}

// False means that the store did not make the removal or correction, which replay() counts as
// failed; an append is reported as made.
bool apply(RecordStore& store, const JournalChange& change) {
  using Kind = JournalChange::Kind;
  switch (change.kind) {
    case Kind::appended:
      store.append_record(change.record);
      return true;
    case Kind::removed:
      return store.remove_record(change.record);
    case Kind::corrected:
      break;
  }
  return store.replace_record(change.record, change.corrected);
}

// Recognises a save that was finished although the run ended before rebase(), and takes out the
// changes it holds. Whenever the file does not prove this, the changes all stay. An error from
// load_records() passes to the caller.
std::vector<PutBackCopy> settle_completed_save(JournalContents& journal) {
  const std::optional<SaveMark>& mark = journal.last_save;
  if (!mark || !journal.base) return {};
  // Done before the base is looked at, since settling may change which file stands under its name.
  std::vector<PutBackCopy> put_back = settle_leftovers_of_ended_saves(
      std::filesystem::path(journal.base->path).parent_path().string());
  const FileIdentity now = FileIdentity::of(journal.base->path);
  // A base still as the journal recorded it has not been replaced by the save, so every change is
  // still to be made.
  if (!now.exists || now.unchanged_since(*journal.base)) return put_back;
  RecordStore saved;
  load_records(saved, now.path);
  // The file differs from the old base, but another program may have written it; only the size and
  // fingerprint noted in the mark show it to be the save's.
  if (mark->records != saved.size() || mark->fingerprint != fingerprint(saved.all_records()))
    return put_back;
  // Changes made after the mark are not in the file and stay: of 5 changes with a mark after 3,
  // the last 2 are left.
  journal.changes.erase(journal.changes.begin(),
                        journal.changes.begin() + static_cast<std::ptrdiff_t>(mark->changes));
  // With the new identity as base, replay() does not take the run's own save for an outside
  // change.
  journal.base = now;
  // `mark` refers to last_save, so this comes after its last use.
  journal.last_save.reset();
  return put_back;
}

Replayed replay(RecordStore& store, const JournalContents& journal) {
  Replayed result;
  if (journal.base) {
    result.base = FileIdentity::of(journal.base->path);
    // Loaded apart, so that an error while reading leaves `store` as it was. A base that is gone
    // from the disk gives an empty register.
    RecordStore loaded;
    if (result.base->exists) load_records(loaded, journal.base->path);
    store = std::move(loaded);
  }
  // The changes are made even on a changed base; the caller learns of it from this flag.
  // result.base has a value only when the journal has a base, hence the order of the test.
  result.base_changed = journal.base && !result.base->unchanged_since(*journal.base);
  // The order matters: a later change may remove or correct a record that an earlier one appended.
  for (const JournalChange& change : journal.changes) {
    if (apply(store, change))
      result.applied.push_back(change);
    else
      ++result.failed;
  }
  return result;
}

Journal::Journal(const std::string& path, const std::string& lock_path)
    : path_(absolute_name(path)),
      lock_path_(absolute_name(lock_path)),
      owner_(ProcessIdentity::of_this_process()) {}

// A journal this run never started is left alone, as it may hold another run's changes. The
// signal's file outlives this object and has to be told to let go.
Journal::~Journal() {
  if (started_ && unsaved_ == 0) ::unlink(path_.c_str());
  at_signal_exit.keep();
}

// The lock is made on the first call, and later calls ask the same one. Any state but
// held_by_other counts as success.
bool Journal::lock() {
  if (!lock_) lock_.emplace(lock_path_);
  return lock_->state() != FileLock::State::held_by_other;
}

Journal::Stopped Journal::start(std::optional<FileIdentity> base,
                                const std::vector<JournalChange>& unsaved) {
  base_ = std::move(base);
  started_ = true;
  // Set before write_whole(), whose failure clears it again; base_ too must be in place by then,
  // because the header is made from it.
  writing_ = true;
  unsaved_ = static_cast<long>(unsaved.size());
  Stopped stopped = write_whole(unsaved);
  if (!stopped) track_signal_exit();
  return stopped;
}

// Writing the header alone drops the old changes and save marks together. Base and count are
// brought up to date even when writing has stopped.
Journal::Stopped Journal::rebase(FileIdentity base) {
  base_ = std::move(base);
  unsaved_ = 0;
  Stopped stopped = writing_ ? write_whole({}) : std::nullopt;
  track_signal_exit();
  return stopped;
}

// The count is raised and the removal at a signal called off before the line is written, so that a
// signal in between cannot take away a journal holding the change.
Journal::Stopped Journal::add(const JournalChange& change) {
  ++unsaved_;
  track_signal_exit();
  return append(change_line(change));
}

// Has to come before the database file is written, with the store exactly as it will be saved. The
// changes still count as unsaved until rebase(), since the save may fail.
Journal::Stopped Journal::saving(const RecordStore& store) {
  return append(save_line(store.size(), fingerprint(store.all_records())));
}

// One write and one flush for the whole line.
Journal::Stopped Journal::append(const std::string& line) {
  // Returns the same as a success, so a failure is reported once and not again for every later
  // change.
  if (!writing_) return std::nullopt;
  // Opened anew for each line, since write_whole() puts another file under this name.
  AppendFile file(path_);
  if (!file.is_open() || !file.append(line + std::string(appended_line_end)))
    return fail(errno_reason(file.error()).screen());
  return std::nullopt;
}

// The whole journal anew: written beside the old one and put in its place
// only when complete, so that a crash on the way leaves the old one whole.
// It holds the operator's records: the owner's alone.
Journal::Stopped Journal::write_whole(const std::vector<JournalChange>& changes) {
  try {
    TextFileWriter file(path_, LineEnds::dos, Access::owner_only);
    // Written as CR LF.
    file.write(header_line(owner_, base_) + "\n");
    for (const JournalChange& c : changes) file.write(change_line(c) + "\n");
    file.close();
    return std::nullopt;
  } catch (const FatalError& error) {
    return fail(error.reason());
  }
}

// Nothing is appended after a lost line: the changes following the gap would not rebuild the
// register.
Journal::Stopped Journal::fail(const std::string& reason) {
  writing_ = false;
  return reason;
}

// A signal that ends the program takes the journal away with it only while
// the journal holds nothing unsaved.
void Journal::track_signal_exit() const {
  if (started_ && unsaved_ == 0)
    at_signal_exit.remove(path_);
  else
    at_signal_exit.keep();
}

}  // namespace avto
