/*
 * Keeps the operator's changes in a text file in the current directory until the server has made
 * them, so that they outlive the program. The first line names the register, and each further line
 * is one change, written by change_line() and read back by change_of(), which must agree.
 * confirmed() drops the changes that were made from the front. A lock beside each file shows
 * whether its copy still runs; find_left() gathers what ended copies left, for take_over() or
 * give_up().
 */
#include "server/pending_changes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>

#include "files/append_file.h"
#include "files/text_file_reader.h"
#include "files/text_file_writer.h"
#include "records/record_syntax.h"
#include "records/text_cursor.h"
#include "system/failure_reason.h"
#include "system/fatal_error.h"

namespace avto {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view file_prefix = ".avto.server.";
constexpr std::string_view file_suffix = ".pending";
constexpr std::string_view lock_suffix = ".lock";
// For appended lines only: write_all() leaves the line ends to TextFileWriter, and both ways must
// give CR LF.
constexpr std::string_view line_end = "\r\n";

struct KindWord {
  PendingChange::Kind kind;
  std::string_view word;
};
constexpr KindWord kind_words[] = {{PendingChange::Kind::enter, "enter("},
                                   {PendingChange::Kind::correct, "correct("},
                                   {PendingChange::Kind::remove, "remove("}};

// A removal of key 12 at version 40 gives remove(, the quoted request, then ,12,40) and nothing
// more. An entry has its expected number in place of key and version, and the record's line
// follows the bracket.
std::string change_line(const PendingChange& change) {
  std::string line;
  for (const KindWord& k : kind_words)
    if (k.kind == change.kind) line = k.word;
  append_quoted(line, change.request);
  const auto field = [&line](auto number) {
    line += ',';
    line += std::to_string(number);
  };
  if (change.kind == PendingChange::Kind::enter) {
    field(change.expected);
  } else {
    field(change.row.key);
    field(change.row.version);
  }
  line += ')';
  if (change.kind != PendingChange::Kind::remove) line += record_line(change.record);
  return line;
}

// The record that is the whole rest of the line, as it was written.
bool whole_record(std::string_view text, VehicleRecord& record) {
  // Writing the record again and comparing refuses a text that can be parsed but is not what
  // record_line() gives.
  return !parse_record_line(text, record) && record_line(record) == text;
}

// None for a line that does not read: the last one, cut short by a crash.
std::optional<PendingChange> change_of(std::string_view line) {
  TextCursor at(line);
  PendingChange change;
  const KindWord* kind = nullptr;
  for (const KindWord& k : kind_words)
    if (at.take(k.word)) kind = &k;
  if (kind == nullptr || !at.quoted(change.request) || !at.take(',')) return std::nullopt;
  change.kind = kind->kind;
  if (change.kind == PendingChange::Kind::enter) {
    if (!at.number(change.expected)) return std::nullopt;
  } else if (!at.number(change.row.key) || !at.take(',') || !at.number(change.row.version)) {
    return std::nullopt;
  }
  if (!at.take(')')) return std::nullopt;
  if (change.kind == PendingChange::Kind::remove)
    return at.at_end() ? std::optional(change) : std::nullopt;
  if (!whole_record(at.rest(), change.record)) return std::nullopt;
  return change;
}

// The changes of the file at `path` when its first line is one of `servers`.
std::optional<std::vector<PendingChange>> read_pending(const std::string& path,
                                                       const std::vector<std::string>& servers) {
  try {
    TextFileReader file(path);
    const std::optional<std::string_view> first = file.next_line();
    if (!first || std::ranges::find(servers, *first) == servers.end()) return std::nullopt;
    std::vector<PendingChange> changes;
    while (const std::optional<std::string_view> line = file.next_line()) {
      std::optional<PendingChange> change = change_of(*line);
      // Nothing after a line that does not read is used, so the changes returned are an unbroken
      // run from the first.
      if (!change) break;
      changes.push_back(std::move(*change));
    }
    return changes;
  } catch (const FatalError&) {
    return std::nullopt;
  }
}

}  // namespace

// The register's own id is preferred because it stays the same whatever name the connection used
// for the host.
std::string pending_server_line(const ServerTables::Place& place) {
  if (place.identity.empty()) return pending_place_line(place);
  std::string line = "register(";
  append_quoted(line, place.identity);
  return line + ")";
}

std::string pending_place_line(const ServerTables::Place& place) {
  std::string line = "server(";
  for (const std::string* part : {&place.host, &place.port, &place.database}) {
    if (part != &place.host) line += ',';
    append_quoted(line, *part);
  }
  return line + ")";
}

// lock_path_ is made from path_, so path_ must be declared before it. New files carry `server`
// alone; `earlier` is a second first line that find_left() accepts.
PendingChanges::PendingChanges(std::string server, const std::string& copy, std::string earlier)
    : server_(std::move(server)),
      earlier_(std::move(earlier)),
      path_(std::string(file_prefix) + copy + std::string(file_suffix)),
      lock_path_(path_ + std::string(lock_suffix)) {}

bool PendingChanges::add(const PendingChange& change, std::string& reason) {
  if (!lock_) lock_.emplace(lock_path_);
  // The first change writes the whole file, since the server line must stand before it; later ones
  // are appended. On failure changes_ is as it was before the call.
  if (changes_.empty()) {
    changes_.push_back(change);
    if (write_all(reason)) return true;
    changes_.pop_back();
    return false;
  }
  AppendFile file(path_);
  if (!file.is_open() || !file.append(change_line(change) + std::string(line_end))) {
    reason = errno_reason(file.error()).screen();
    return false;
  }
  changes_.push_back(change);
  return true;
}

// `count` may not exceed the changes held. With three waiting and a count of 2, the third stays
// and the file is written anew with it alone.
void PendingChanges::confirmed(std::size_t count) {
  changes_.erase(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(count));
  if (changes_.empty()) {
    ::unlink(path_.c_str());
    return;
  }
  // Left as it was when it cannot be written anew: what it holds more is
  // sent again under its request ids and reported as made before.
  std::string reason;
  write_all(reason);
}

// A correction gives its row a new version, so waiting changes that name the old one would be
// refused as conflicts. When key 12 goes from version 40 to 41, a waiting removal of 12 at 40 then
// names 41. Only memory changes here; the file follows at the next write_all().
void PendingChanges::row_changed(RowId from, RowId to) {
  for (PendingChange& change : changes_)
    if (change.kind != PendingChange::Kind::enter && change.row == from) change.row = to;
}

// Written beside the old file and put in its place only when complete; it
// holds the operator's records: the owner's alone.
bool PendingChanges::write_all(std::string& reason) {
  try {
    TextFileWriter file(path_, LineEnds::dos, Access::owner_only);
    file.write(server_ + "\n");  // written as CR LF
    for (const PendingChange& c : changes_) file.write(change_line(c) + "\n");
    file.close();
    return true;
  } catch (const FatalError& error) {
    reason = error.reason();
    return false;
  }
}

PendingChanges::Left PendingChanges::find_left() const {
  Left left;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(".", ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(file_prefix) || !name.ends_with(file_suffix) || name == path_) continue;
    // Taken and given up at once: a copy that still runs holds it.
    if (FileLock(name + std::string(lock_suffix)).state() == FileLock::State::held_by_other)
      continue;
    std::optional<std::vector<PendingChange>> changes = read_pending(name, {server_, earlier_});
    if (!changes) continue;
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0 && st.st_mtim.tv_sec > left.last_change)
      left.last_change = st.st_mtim.tv_sec;
    left.files.push_back(name);
    left.changes.insert(left.changes.end(), changes->begin(), changes->end());
  }
  return left;
}

bool PendingChanges::take_over(const Left& left, std::string& reason) {
  if (left.changes.empty()) return true;
  const std::size_t own = changes_.size();
  changes_.insert(changes_.end(), left.changes.begin(), left.changes.end());
  if (!lock_) lock_.emplace(lock_path_);
  // The own file is written before the others are removed: a stop between the two leaves a change
  // in two files, and its request id keeps the server from making it twice.
  if (!write_all(reason)) {
    changes_.resize(own);
    return false;
  }
  give_up(left);
  return true;
}

void PendingChanges::give_up(const Left& left) {
  for (const std::string& name : left.files) ::unlink(name.c_str());
}

}  // namespace avto
